// What the start-up task list needs of the task manager: one short row per
// task becomes a task basic there (the storage layer never sees task objects).
// The task manager implements it; the list command holds it with a reference.
// Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"

namespace ZkTorvane {

// One row of the start-up list, already mapped to what the basic holds.
struct CLoadedTaskBasicRow {
    // The basic's flag bits a row sets.
    static constexpr uint32_t kUserRead = 0x08;
    static constexpr uint32_t kBackground = 0x10;
    static constexpr uint32_t kPlayable = 0x20;
    // Bit 7 of the status byte.
    static constexpr uint32_t kInRecycle = 0x80;

    int64_t taskId = -1;
    int32_t categoryId = -1;
    int32_t type = 0;    // 1 P2SP, 2 BitTorrent, 3 eD2k
    int32_t status = 7;  // never an active status: a task is not running at start-up
    uint32_t flags = 0;
};

struct ITaskListLoadTarget : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("C41D7B36-8E0A-4F25-A9B3-5D62F1E07C84");

    // True once the start-up list has been loaded (nothing is read again).
    virtual bool IsLoadedInitially() = 0;
    // True when a task with this id is registered already.
    virtual bool IsTaskKnown(int64_t taskId) = 0;
    // Creates the basic of the row, hands it to the categories, registers it and
    // fires its Initialized; S_OK and the basic with a reference in *ppBasic, or a
    // failure (the row is skipped, *ppBasic null).
    [[nodiscard]] virtual HRESULT AddLoadedTaskBasic(const CLoadedTaskBasicRow& row,
                                                     os::IUnknown** ppBasic) = 0;
    // The start-up list is done with result: on success sets the loaded flag and
    // tells the categories; after a failure nothing is marked, so the next
    // start-up list reads the stored tasks again.
    virtual void OnLoadedInitially(HRESULT result) = 0;

protected:
    ~ITaskListLoadTarget() = default;
};

// The start-up list's callback: one ItemLoaded per basic, then Complete.
struct ILoadInitiallyCallback : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("55986EEE-45A4-44A4-8466-1C6BE5E4E1D3");
    virtual HRESULT ItemLoaded(os::IUnknown* source, uint32_t cookie, os::IUnknown* basic) = 0;
    virtual HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) = 0;

protected:
    ~ILoadInitiallyCallback() = default;
};

}  // namespace ZkTorvane
