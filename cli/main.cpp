/*
 * Hands the arguments to Main and makes its result the exit code.
 */
#include "cli/command_line.h"

int main(int argc, char** argv) {
  return exprgen::cli::Main(argc, argv);
}
