#include <string>

#include "platform/terminal_console.h"

int main(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tabulon::platform::RunInTerminal(tail);
}
