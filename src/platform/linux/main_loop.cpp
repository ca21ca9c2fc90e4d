// The GTK main loop hosts the application; see linux_platform.cpp.
