// Writes the man page from its template, with the OPTIONS and the environment settings
// made from the program's own tables, so the page and the program never disagree.
//
//   make_man_page TEMPLATE OUTPUT

#include <cstdio>
#include <fstream>
#include <sstream>

#include "frontend/man_page.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_man_page TEMPLATE OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "make_man_page: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream page_template;
  page_template << in.rdbuf();
  std::ofstream out(argv[2]);
  out << kavra::filled_man_page(page_template.str());
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_man_page: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
