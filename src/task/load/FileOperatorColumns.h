// The columns a file operator is loaded from (the P2SP and eD2k detail rows,
// the BitTorrent file rows), read into an operator as loaded values: the byte
// counts become its saved totals and the head-first values are restored with
// no engine call, column write or event. The family column maps call these at
// the columns' places. A null operator only moves the reader past the columns.
// Interface thread.
#pragma once

#include "task/fileop/TaskFileOperator.h"
#include "task/load/TaskRowReader.h"

namespace ZkTorvane {

// OptionalChannelDataSize: the saved byte counts per resource type; a NULL
// column leaves the operator's table as it is.
void ReadOptionalChannelDataSize(CTaskRowReader& row, CTaskFileOperator* fileOperator);
// VideoHeadFirstTime (NULL: -1, none) and VideoHeadFirstStatus (NULL: 0).
void ReadVideoHeadFirst(CTaskRowReader& row, CTaskFileOperator* fileOperator);
// Whether the three columns from the reader's column on hold anything but what
// a new operator holds; the reader does not move. A family that makes its
// operators only when asked makes one for the load only then.
bool HoldsFileOperatorValues(const CTaskRowReader& row);

}  // namespace ZkTorvane
