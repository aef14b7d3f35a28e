// The data file of an eD2k engine task: "<name>.emule.vd" in the task's save
// folder while it downloads, renamed to "<name>" when the task completes. The
// engine makes and removes only this file, and only for a name that is one path
// component. Called with the engine's lock held.
#pragma once

#include <string>

#include "Engine.h"

namespace te {

// "<folder>/<name>.emule.vd", empty when the name is not one path component.
std::u16string EmuleTempFilePath(std::u16string_view folder, std::u16string_view name);
// Remembers the task's folder and name and reports the data file's full path as
// its name, as the task-information record carries it.
void SetEmuleData(Task* task, std::u16string_view folder, std::u16string_view name);
// Creates (or empties) the task's temporary data file; false when it cannot.
bool CreateEmuleTempFile(const Task& task);
// Renames the temporary data file to the bare name once the task is complete;
// an existing file of that name is never replaced.
void FinishEmuleData(Task* task);

}  // namespace te
