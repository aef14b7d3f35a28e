// CEnumSnapshot<IEnum, IElement>: an ordered snapshot of objects handed out
// through an enumerator interface IEnum (Next, Skip, Reset, Clone over
// IElement), filled by its creator and never changed afterwards, so later
// changes of what it was filled from do not reach it. The task, category and
// category-view enumerators are this one body. Interface thread; its last
// reference ends it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/KernelResults.h"
#include "platform/com/Com.h"

namespace ZkTorvane {

template <class IEnum, class IElement>
class CEnumSnapshot : public IEnum {
public:
    using Interfaces = os::InterfaceMap<IEnum>;

    // *ppEnum = an empty enumerator with one reference; E_FAIL when it cannot
    // be made. Interface thread.
    [[nodiscard]] static HRESULT CreateInstance(os::ComPtr<CEnumSnapshot>* ppEnum) {
        *ppEnum = os::ComObject<CEnumSnapshot>::Create();
        return *ppEnum ? S_OK : E_FAIL;
    }
    // Appends element (REQUIRES: non-null) with a reference of its own.
    void Add(IElement* element) { m_elements.emplace_back(element); }
    size_t GetCount() const { return m_elements.size(); }

    // Hands out up to count elements from the cursor on into ppElements (each
    // slot null on entry) and sets *pFetched: S_OK when count were handed out,
    // kFewerElementsThanAsked otherwise; E_INVALIDARG for count 0, a null array
    // or pFetched, or a slot that is not null (then nothing is handed out).
    HRESULT Next(uint32_t count, IElement** ppElements, uint32_t* pFetched) override {
        if (count == 0 || !ppElements || !pFetched) return E_INVALIDARG;
        for (uint32_t i = 0; i < count; ++i) {
            if (ppElements[i]) return E_INVALIDARG;
        }
        uint32_t fetched = 0;
        while (fetched < count && m_cursor < m_elements.size()) {
            os::ComPtr<IElement> element = m_elements[m_cursor++];
            ppElements[fetched++] = element.Detach();
        }
        *pFetched = fetched;
        return fetched == count ? S_OK : kFewerElementsThanAsked;
    }
    HRESULT Skip(uint32_t count) override {
        const size_t left = m_elements.size() - m_cursor;
        if (count > left) {
            m_cursor = m_elements.size();
            return kFewerElementsThanAsked;
        }
        m_cursor += count;
        return S_OK;
    }
    HRESULT Reset() override {
        m_cursor = 0;
        return S_OK;
    }
    HRESULT Clone(IEnum** ppClone) override {
        if (!ppClone || *ppClone) return E_INVALIDARG;
        os::ComPtr<CEnumSnapshot> clone;
        HRESULT hr = CreateInstance(&clone);
        if (FAILED(hr)) return hr;
        clone->m_elements = m_elements;
        clone->m_cursor = m_cursor;
        *ppClone = os::ComPtr<IEnum>(clone.Get()).Detach();
        return S_OK;
    }

protected:
    CEnumSnapshot() = default;
    ~CEnumSnapshot() = default;
    friend class os::ComObject<CEnumSnapshot>;

private:
    std::vector<os::ComPtr<IElement>> m_elements;
    // The next element handed out; m_elements.size() at the end.
    size_t m_cursor = 0;
};

}  // namespace ZkTorvane
