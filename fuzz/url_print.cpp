// Prints, for each file named on the command line, its name and the parsed href (or FAIL),
// one per line; fuzz/compare_url_corpus.sh sets this beside Node's answers.
#include <fstream>
#include <iostream>
#include <sstream>

#include "util/url.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto url = orlenta::Url::parse(bytes.str());
    std::cout << argv[i] << '\t' << (url ? url->href() : std::string("FAIL")) << '\n';
  }
}
