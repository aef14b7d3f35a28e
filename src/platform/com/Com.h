// COM-style objects: IUnknown, the ComPtr smart pointer and ComObject<T>, which
// gives an implementation its QueryInterface/AddRef/Release from its interface map.
// Counts are plain (objects are single-threaded); AddRef and Release are called
// nowhere outside this folder.
#pragma once

#include <cassert>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/base/Result.h"
#include "platform/com/Guid.h"
#include "platform/sync/ThreadChecker.h"

namespace os {

struct IUnknown {
    static constexpr IID kIid = MakeGuid("00000000-0000-0000-C000-000000000046");
    virtual HRESULT QueryInterface(const IID& iid, void** ppv) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

template <class I>
constexpr const IID& IidOf() {
    return I::kIid;
}

template <class First, class... Rest>
struct InterfaceMap;

namespace detail {
// The IUnknown of p: the pointer itself for an interface, the first map entry for
// an implementation (whose several interfaces make p->Release() ambiguous).
template <class T>
IUnknown* UnknownOf(T* p) {
    if constexpr (requires { typename T::Interfaces; }) {
        return T::Interfaces::template Identity<T>(p);
    } else {
        return p;
    }
}
}  // namespace detail

// Owning pointer to an interface. Moves hand references over without touching counts.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference on p.
    explicit ComPtr(T* p) : m_p(p) {
        if (m_p) detail::UnknownOf(m_p)->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.m_p) {}
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr(ComPtr<U>&& other) noexcept : m_p(other.Detach()) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(const ComPtr& other) {
        ComPtr(other).Swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept {
        ComPtr(std::move(other)).Swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) {
        Reset();
        return *this;
    }

    // Adopts p without adding a reference.
    static ComPtr Adopt(T* p) {
        ComPtr r;
        r.m_p = p;
        return r;
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    operator T*() const& { return m_p; }
    operator T*() && = delete;

    // Hands the reference to the caller: *ppOut = p.Detach().
    [[nodiscard]] T* Detach() { return std::exchange(m_p, nullptr); }
    void Reset() {
        if (T* p = std::exchange(m_p, nullptr)) detail::UnknownOf(p)->Release();
    }
    void Swap(ComPtr& other) noexcept { std::swap(m_p, other.m_p); }

    // Out-parameter adaptor: releases the old value first, then lets a callee fill it.
    T** Put() {
        Reset();
        return &m_p;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

    // Queries for another interface; S_OK and a reference in *pOut, or the failure.
    template <class U>
    [[nodiscard]] HRESULT As(ComPtr<U>* pOut) const {
        if (!m_p) return E_POINTER;
        return detail::UnknownOf(m_p)->QueryInterface(IidOf<U>(), pOut->PutVoid());
    }

private:
    T* m_p = nullptr;
};

template <class T, class U>
bool operator==(const ComPtr<T>& a, const ComPtr<U>& b) {
    return a.Get() == b.Get();
}

// True when both point to one object (compared through IUnknown); two nulls are the same.
bool IsSameObject(IUnknown* a, IUnknown* b);

// Interface map entries: an interface reached directly, or one reached through
// another when the implementation inherits it more than once.
template <class I, class Through = I>
struct Via {};

namespace detail {
template <class Impl, class Entry>
struct MapEntry;
template <class Impl, class I>
struct MapEntry {
    static void* Cast(Impl* self, const IID& iid) {
        return iid == IidOf<I>() ? static_cast<void*>(static_cast<I*>(self)) : nullptr;
    }
    static IUnknown* Identity(Impl* self) { return static_cast<I*>(self); }
};
template <class Impl, class I, class Through>
struct MapEntry<Impl, Via<I, Through>> {
    static void* Cast(Impl* self, const IID& iid) {
        return iid == IidOf<I>() ? static_cast<void*>(static_cast<I*>(static_cast<Through*>(self)))
                                 : nullptr;
    }
    static IUnknown* Identity(Impl* self) { return static_cast<I*>(static_cast<Through*>(self)); }
};
}  // namespace detail

// The list of interfaces an implementation answers; the first entry is its IUnknown identity.
template <class First, class... Rest>
struct InterfaceMap {
    template <class Impl>
    static IUnknown* Identity(Impl* self) {
        return detail::MapEntry<Impl, First>::Identity(self);
    }
    template <class Impl>
    static void* Find(Impl* self, const IID& iid) {
        if (iid == IUnknown::kIid) return detail::MapEntry<Impl, First>::Identity(self);
        void* p = detail::MapEntry<Impl, First>::Cast(self, iid);
        ((p = p ? p : detail::MapEntry<Impl, Rest>::Cast(self, iid)), ...);
        return p;
    }
};

// The reference-counted form of an implementation T, which declares
// `using Interfaces = os::InterfaceMap<...>;` and has a protected destructor.
// QueryInterface with the null IID answers T itself without a reference.
// Inside T's destructor the object no longer answers AddRef/Release (its
// overriders are gone); a T that must take or drop references to itself while
// going away does so in an optional `void FinalRelease()`, run first.
// A T that must act on a count step (an owner that holds one reference, and
// others besides it) gives an optional `void OnReferenceStep(uint32_t from,
// uint32_t to)`, called after every change of a live count, also for the
// reference QueryInterface adds; it is not called for the step to 0, and steps
// made while FinalRelease runs (count held at 1) are reported as usual.
template <class T>
class ComObject final : public T {
public:
    template <class... Args>
    explicit ComObject(Args&&... args) : T(std::forward<Args>(args)...) {}
    ~ComObject() {
        // Still a whole ComObject here, its count held at 1 by Release.
        if constexpr (requires { this->FinalRelease(); }) this->FinalRelease();
    }

    // Creates the object with a count of 1 held by the returned pointer.
    template <class... Args>
    static ComPtr<T> Create(Args&&... args) {
        auto* object = new (std::nothrow) ComObject(std::forward<Args>(args)...);
        return ComPtr<T>::Adopt(object);
    }

    HRESULT QueryInterface(const IID& iid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (iid == kNullGuid) {
            *ppv = static_cast<T*>(this);
            return S_OK;
        }
        *ppv = T::Interfaces::Find(static_cast<T*>(this), iid);
        if (!*ppv) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override {
        assert(m_thread.CalledOnValidThread() && "AddRef off the object's thread");
        ++m_refs;
        if constexpr (requires { this->OnReferenceStep(1u, 2u); })
            this->OnReferenceStep(m_refs - 1, m_refs);
        return m_refs;
    }
    uint32_t Release() override {
        assert(m_thread.CalledOnValidThread() && "Release off the object's thread");
        assert(m_refs > 0 && "Release of an object without references");
        if (--m_refs != 0) {
            // The hook may add and drop references itself; answer the count it leaves.
            if constexpr (requires { this->OnReferenceStep(1u, 2u); })
                this->OnReferenceStep(m_refs + 1, m_refs);
            return m_refs;
        }
        // Held at 1 while FinalRelease runs, so a nested AddRef/Release pair cannot delete twice.
        m_refs = 1;
        delete this;
        return 0;
    }

private:
    uint32_t m_refs = 1;
    // Counts are plain, so every count change must come from the owning thread.
    [[no_unique_address]] ThreadChecker m_thread;
};

// An implementation T embedded in another object, its outer: it answers its own
// interface map, but its counts are the outer's, so a reference to it keeps the
// outer alive and the outer's life ends it. REQUIRES: outer outlives it and is
// still whole (not in its destructor) whenever a reference to it is taken or
// dropped.
template <class T>
class ContainedObject final : public T {
public:
    template <class... Args>
    explicit ContainedObject(IUnknown* outer, Args&&... args)
        : T(std::forward<Args>(args)...), m_outer(outer) {}

    HRESULT QueryInterface(const IID& iid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (iid == kNullGuid) {
            *ppv = static_cast<T*>(this);
            return S_OK;
        }
        *ppv = T::Interfaces::Find(static_cast<T*>(this), iid);
        if (!*ppv) return E_NOINTERFACE;
        m_outer->AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return m_outer->AddRef(); }
    uint32_t Release() override { return m_outer->Release(); }

private:
    IUnknown* m_outer;
};

// Gets the implementation object behind an interface (null IID), without a reference.
template <class T, class I>
T* ImplementationOf(I* p) {
    void* impl = nullptr;
    if (!p || FAILED(p->QueryInterface(kNullGuid, &impl))) return nullptr;
    return static_cast<T*>(impl);
}

}  // namespace os
