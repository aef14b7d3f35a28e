// A durable transaction that storage commands queued one behind another share,
// so that a burst of saves pays for one commit instead of one each. The serial
// worker asks a command with work waiting behind it to open one
// (CCommand::OpenWriteGroup), asks each next command whether it joins, and
// commits the group before any member completes; a member's failure is its own
// (it rolls back its own savepoint), unless it ends the whole transaction. Owned
// by the worker; a group destroyed before its commit rolls back. Serial DB worker.
#pragma once

namespace ZkTorvane {

class CWriteGroup {
public:
    virtual ~CWriteGroup() = default;
    // False once the transaction has ended under the members (a failure that
    // rolls back more than its statement): no member's work is kept.
    virtual bool IsIntact() = 0;
    // Commits; true only when every member's kept work is durable. Otherwise
    // nothing of the group is kept.
    virtual bool Commit() = 0;
    // After IsIntact or Commit answered false: the storage's code the members'
    // work was lost with.
    virtual int GetFailure() const = 0;
};

}  // namespace ZkTorvane
