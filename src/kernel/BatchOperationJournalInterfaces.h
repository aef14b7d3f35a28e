// The batch operation journal as the category manager's router offers it
// events (IBatchOperationJournal), and the category side the journal fires
// them through at its flush (IBatchJournalEventTarget). This layer does not see
// the category layer's types: views and categories cross as the IUnknown of
// their ICategoryView and ICategory faces, which the category side turns back.
// Both live as long as the kernel; interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"

namespace ZkTorvane {

struct ITaskBasic;

// The kinds of event the journal takes, as bits of its pending mask.
enum BatchJournalKind : uint32_t {
    kJournalTaskInserted = 1,
    kJournalTaskRemoved = 2,
    kJournalTaskSelectedChanged = 4,
    kJournalUnreadTaskCountChanged = 8,
    kJournalTaskGrouped = 16,
};

class IBatchOperationJournal {
public:
    // True while the journal is open: only then does the router offer events.
    virtual bool IsStarted() = 0;
    // Tasks inserted into (kind 1) or removed from (kind 2) a view (its
    // ICategoryView face) or a category (its ICategory face), in array order.
    // 1 when taken (the event then fires at the flush), 0 when not (the caller
    // fires it now): a closed journal, another kind, a null object or a null
    // array with a count. A count of 0 is taken and fires nothing.
    virtual uint32_t RecordViewTaskIds(os::IUnknown* view, ITaskBasic** tasks, uint32_t count,
                                       int32_t kind) = 0;
    virtual uint32_t RecordCategoryTaskIds(os::IUnknown* category, ITaskBasic** tasks,
                                           uint32_t count, int32_t kind) = 0;
    // A view's selection (4), unread count (8) or grouping (16) changed. Taken
    // (1) only after a task insertion or removal was taken since the journal
    // opened; each view fires once per kind at the flush.
    virtual uint32_t RecordObject(os::IUnknown* view, uint32_t kind) = 0;

protected:
    ~IBatchOperationJournal() = default;
};

// The category manager's lists as the journal fires into them. Each object is
// one the router recorded; one that has left the manager since (a destroyed
// view or category) fires nothing.
class IBatchJournalEventTarget {
public:
    virtual void FireViewTaskInserted(os::IUnknown* view, ITaskBasic** tasks, uint32_t count) = 0;
    virtual void FireViewTaskRemoved(os::IUnknown* view, ITaskBasic** tasks, uint32_t count) = 0;
    virtual void FireCategoryTaskInserted(os::IUnknown* category, ITaskBasic** tasks,
                                          uint32_t count) = 0;
    virtual void FireCategoryTaskRemoved(os::IUnknown* category, ITaskBasic** tasks,
                                         uint32_t count) = 0;
    virtual void FireViewTaskSelectedChanged(os::IUnknown* view) = 0;
    virtual void FireViewUnreadTaskCountChanged(os::IUnknown* view) = 0;
    // The view's grouping event, for a view that answers ICategoryView2.
    virtual void FireViewTaskGrouped(os::IUnknown* view) = 0;

protected:
    ~IBatchJournalEventTarget() = default;
};

}  // namespace ZkTorvane
