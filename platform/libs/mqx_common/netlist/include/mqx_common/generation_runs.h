#pragma once
// Generation runs: each run keeps the files the models wrote in it.

#include <string>

class CModel;

// Starts a generation run and returns its number (1, 2, ...). Each run keeps
// the files written in it; a file written in one run by two different
// models is the warning MQX_FILE_WRITTEN_TWICE.
int newGeneration();

namespace mqx {

// Records that the model wrote the file in the current run (a path as the
// model names it; paths are compared after making them absolute and
// normal). Warns when another model wrote it in this run.
void recordFileOfRun(const CModel& model, const std::string& path);
// The number of the current run (0 before the first newGeneration).
int currentGeneration();

} // namespace mqx
