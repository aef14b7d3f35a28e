// The methods every parent and derived script class shares: the collection of
// a value in its form, GetBasedObject (a derived value as its parent class) and
// GetDerivedObject (a parent value as the first derived class whose interface
// it answers). Both casts push the interface the value holds, not the queried
// one, in the form the two classes share. Interface thread.
#pragma once

#include <array>
#include <cstddef>

#include "platform/com/Com.h"
#include "script/runtime/ScriptObject.h"

namespace ZkTorvane {

// How a class's values hold their interface.
enum class ScriptForm { Plain, Holder };

template <ScriptForm Form>
os::IUnknown* HeldObjectOf(void* firstWord) {
    if constexpr (Form == ScriptForm::Plain)
        return PlainObjectOf(firstWord);
    else
        return HolderObjectOf(firstWord);
}

// Pushes object under className with a reference of its own: true; false with
// nil pushed when it cannot.
template <ScriptForm Form>
bool PushInScriptForm(lua_State* L, const char* className, os::IUnknown* object) {
    if constexpr (Form == ScriptForm::Plain)
        return PushInterfaceAsScriptObject(L, className, object);
    else
        return PushHolderAsScriptObject(L, className, object);
}

// "__gc" of a class in the form: drops the value's reference, once.
template <ScriptForm Form>
int CollectScriptObject(lua_State* L) {
    if constexpr (Form == ScriptForm::Plain)
        return CollectPlainScriptObject(L);
    else
        return CollectHolderScriptObject(L);
}

// GetBasedObject of a value of Own (the argument error for another class):
// the held interface under Parent; nothing once the value holds none.
template <const char* Own, const char* Parent, ScriptForm Form>
int GetBasedScriptObject(lua_State* L) {
    void* value = CheckScriptUserdata(L, 1, Own);
    os::IUnknown* object = HeldObjectOf<Form>(*static_cast<void**>(value));
    if (!object) return 0;
    if (!PushInScriptForm<Form>(L, Parent, object)) {
        lua_pop(L, 1);
        return 0;
    }
    return 1;
}

// One derived class of a parent: the interface that selects it, and its name.
struct DerivedScriptClass {
    const os::IID* iid;
    const char* className;
};

// How GetDerivedObject takes argument 1: a value of the parent or of any
// class descending from it, or a value of exactly the parent.
enum class DerivedCastArgument { ParentOrDescendant, ExactClass };

// GetDerivedObject of a value of Parent: the held interface under the first of
// Derived whose interface it answers; nothing for another value or when none
// answers.
template <const char* Parent, ScriptForm Form, const auto& Derived,
          DerivedCastArgument Argument = DerivedCastArgument::ParentOrDescendant>
int GetDerivedScriptObject(lua_State* L) {
    void* value = Argument == DerivedCastArgument::ExactClass
                      ? *static_cast<void**>(CheckScriptUserdata(L, 1, Parent))
                      : ToScriptObject(L, 1, Parent);
    os::IUnknown* object = HeldObjectOf<Form>(value);
    if (!object) return 0;
    for (const DerivedScriptClass& derived : Derived) {
        os::ComPtr<os::IUnknown> queried;
        if (FAILED(object->QueryInterface(*derived.iid, queried.PutVoid())) || !queried) continue;
        if (!PushInScriptForm<Form>(L, derived.className, object)) {
            lua_pop(L, 1);
            return 0;
        }
        return 1;
    }
    return 0;
}

}  // namespace ZkTorvane
