// The data file of an eD2k engine task: "<name>.emule.vd" in the task's save
// folder while it downloads, renamed to "<name>" when the task completes. The
// engine makes and removes only this file, and only for a name that is one path
// component. Called with the engine's lock held.
#pragma once

#include <string>

#include "DiskFolder.h"
#include "Engine.h"

namespace te {

// "<folder>/<name>.emule.vd", empty when the name is not one path component.
std::u16string EmuleTempFilePath(std::u16string_view folder, std::u16string_view name);
// Remembers the task's folder and name and reports the data file's full path as
// its name, as the task-information record carries it.
void SetEmuleData(Task* task, std::u16string_view folder, std::u16string_view name);
// Makes the new temporary data file "<name>.emule.vd" in folder (the caller's,
// so followed). kTaken when the name is held by anything at all (a file of the
// user's or of another download, a link, which is never followed); kFailed
// when it cannot be made.
DiskResult CreateEmuleTempFile(std::u16string_view folder, std::u16string_view name);
// Renames the temporary data file to the bare name once the task is complete.
// kTaken, with the temporary file kept, when a file of that name exists: it is
// never replaced, and when the temporary file is not a regular file with one
// link. kDone when there is nothing to rename.
DiskResult FinishEmuleData(const Task& task);

}  // namespace te
