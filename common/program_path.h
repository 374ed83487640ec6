// Where the running program lies, for the files the product keeps beside it.
#pragma once

#include <string>

// The full path of the running program (from /proc/self/exe), or "" when unknown.
std::string ProgramFile();
// The folder of the running program's file with a trailing "/", or "./" when unknown.
std::string ProgramFolder();
