// Entry point of the tagfold command.
#include "driver/driver.hpp"

int main(int argc, char** argv) { return tagfold::run(argc, argv); }
