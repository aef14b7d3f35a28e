// The seam between the keyword searches of the task database and the subset
// filters of the category views that start them: what a search reads of its
// request and where its answer goes. The filters implement these interfaces; the
// storage layer only calls them. Interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/Com.h"
#include "storage/sql/SqlFragment.h"

namespace ZkTorvane {

// Search kinds: the task's Name, or a BitTorrent task's DisplayName.
constexpr int32_t kSearchByName = 0;
constexpr int32_t kSearchByDisplayName = 1;
// Every category.
constexpr uint32_t kAllCategories = 0xFFFFFFFF;
// A view filter's own values bind from ?10 on, clear of the statements' ?1 to ?3.
constexpr size_t kFilterFirstParam = 10;

// A view's task filter as SQL: code-made condition text (empty: no condition),
// which names its outside values (a user name, ...) only as ?10, ?11, ... so that
// they are bound, never spliced.
struct CTaskFilterSql {
    CSqlFragment sql;
    std::vector<std::u16string> textValues;
};

struct ITaskSearchRequest : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("6F3B1E0A-5D2C-4B8E-9A71-0C4D2E8F1A36");
    // kSearchByName or kSearchByDisplayName; another kind is refused.
    virtual int32_t GetSearchKind() = 0;
    // The text a match contains.
    virtual std::u16string GetKeyword() = 0;
    // kAllCategories or one category id.
    virtual uint32_t GetCategoryId() = 0;
    // The filter of the request's view; a view without one leaves *pFilter empty.
    virtual void GetTaskFilter(CTaskFilterSql* pFilter) = 0;
    // The matching task ids in row order; with at least one id the filter then
    // resolves the tasks and sorts its results.
    virtual void SetResultTaskIds(std::vector<uint64_t> ids) = 0;
    // A search with loading: called once per task found (the task's basic, its
    // task object loaded), in the order found, before the callback hears of it
    // with ItemFound. Interface thread.
    virtual void AppendFoundTask(os::IUnknown* task) = 0;
};

// The caller's completion of a subset filter search, with the search's result.
struct ISubsetFilterCallback : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("2E152CC8-F825-44CA-B839-B643F5325AD7");
    virtual void Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) = 0;
};

}  // namespace ZkTorvane
