// The category manager's four event lists (the manager's, the categories', the
// views' and the views' grouping), which every category and view event reaches
// listeners through. Owned by the manager; interface thread.
#pragma once

#include <tuple>

#include "category/CategoryEventsInterfaces.h"
#include "foundation/EventListenerList.h"
#include "foundation/KernelResults.h"

namespace ZkTorvane {

class CCategoryEventLists {
public:
    // Offered to every list: S_OK when one took (or gave up) listener,
    // kNoEventListTookListener when none answers it, E_INVALIDARG for null.
    [[nodiscard]] HRESULT Attach(os::IUnknown* listener) {
        if (!listener) return E_INVALIDARG;
        const int taken = std::apply(
            [listener](auto&... lists) { return (lists.Attach(listener) + ...); }, m_lists);
        return taken != 0 ? S_OK : kNoEventListTookListener;
    }
    [[nodiscard]] HRESULT Detach(os::IUnknown* listener) {
        if (!listener) return E_INVALIDARG;
        const int taken = std::apply(
            [listener](auto&... lists) { return (lists.Detach(listener) + ...); }, m_lists);
        return taken != 0 ? S_OK : kNoEventListTookListener;
    }
    void ReleaseListeners() {
        std::apply([](auto&... lists) { (lists.ReleaseListeners(), ...); }, m_lists);
    }
    template <class I>
    CEventListenerList<I>& List() {
        return std::get<CEventListenerList<I>>(m_lists);
    }

private:
    std::tuple<CEventListenerList<ICategoryMgrEvents>, CEventListenerList<ICategoryEvents>,
               CEventListenerList<ICategoryViewEvents>,
               CEventListenerList<ICategoryViewGroupEvents>>
        m_lists;
};

}  // namespace ZkTorvane
