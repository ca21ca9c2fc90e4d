// Process entry: the native-messaging host mode or the application.
int main(int argc, char** argv) { return 0; }
