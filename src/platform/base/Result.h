// Result codes in the COM convention, shared by every layer of the kernel.
// The names are exported to the global namespace, as the kernel code uses them
// everywhere the way Windows code does.
#pragma once

#include <cstdint>

namespace os {

using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_PENDING = static_cast<HRESULT>(0x8000000A);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Maps a Win32 error number to its HRESULT (0x8007xxxx), 0 staying S_OK.
constexpr HRESULT HResultFromWin32(uint32_t error) {
    return error == 0 ? S_OK : static_cast<HRESULT>((error & 0xFFFF) | 0x80070000u);
}

}  // namespace os

using os::E_ABORT;
using os::E_ACCESSDENIED;
using os::E_FAIL;
using os::E_INVALIDARG;
using os::E_NOINTERFACE;
using os::E_NOTIMPL;
using os::E_OUTOFMEMORY;
using os::E_PENDING;
using os::E_POINTER;
using os::E_UNEXPECTED;
using os::FAILED;
using os::HRESULT;
using os::S_FALSE;
using os::S_OK;
using os::SUCCEEDED;
