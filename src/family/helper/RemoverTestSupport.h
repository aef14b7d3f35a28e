// Test-only fixture of the task file remover tests: a fresh engine, a temporary
// folder, files in it, rows and scripted engine file lists. Header-only.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file/File.h"
#include "storage/sql/SqlResultSet.h"
#include "task/model/TaskExtraCore.h"
#include "task/remove/RemovalPath.h"
#include "testing/EngineControl.h"
#include "testing/TempDir.h"

namespace ZkTorvane {

// The cases of a task the engine refused because files held its place: only
// one that never made its own files leaves them (the failure code and the
// FileCreated column as its row gives them).
struct PlaceTakenCase {
    const char* name;
    int64_t failureCode;
    int64_t fileCreated;
    bool deletes;
};
inline constexpr PlaceTakenCase kPlaceTakenCases[] = {
    {"place taken, no file made", kFailurePathTaken, 0, false},
    {"place taken after it made its files", kFailurePathTaken, 1, true},
    {"another failure", kFailureGeneral, 0, true},
};

class RemoverTestBase : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
    }

    std::u16string Dir() const { return m_dir.path(); }
    std::u16string At(const std::u16string& name) const { return m_dir.File(name); }
    void MakeFile(const std::u16string& path) const { ASSERT_TRUE(os::WriteFile(path, "x")); }
    void MakeFolder(const std::u16string& path) const { ASSERT_TRUE(os::CreateDirectory(path)); }
    static bool Exists(const std::u16string& path) { return os::FileExists(path); }
    static std::vector<std::u16string> Paths(const std::vector<RemovalTarget>& targets) {
        std::vector<std::u16string> paths;
        for (const RemovalTarget& target : targets) paths.push_back(target.Path());
        return paths;
    }

    uint32_t Calls(const char* function) { return m_control.te_ctl_call_count(function); }
    std::string LastCall(const char* function) {
        char buffer[4096] = {};
        m_control.te_ctl_last_call(function, buffer, sizeof buffer);
        return buffer;
    }
    uint32_t LiveLists() { return m_control.te_ctl_live_count(TE_CTL_LIVE_FILE_LIST); }

    // Scripts the entries the engine lists for function (folder and name as given;
    // lengths may be set past the fields to build hostile entries).
    struct Entry {
        std::u16string folder;
        std::u16string name;
        uint32_t nameLength = UINT32_MAX;  // the name's own length unless set
    };
    void ScriptList(const char* function, const std::vector<Entry>& entries) {
        std::vector<uint8_t> bytes(entries.size() * sizeof(te_file_list_entry));
        for (size_t i = 0; i < entries.size(); ++i) {
            te_file_list_entry e{};
            e.folder_length = uint32_t(entries[i].folder.size());
            std::memcpy(e.folder, entries[i].folder.data(), entries[i].folder.size() * 2);
            e.name_length = entries[i].nameLength != UINT32_MAX ? entries[i].nameLength
                                                                : uint32_t(entries[i].name.size());
            std::memcpy(e.name, entries[i].name.data(), entries[i].name.size() * 2);
            std::memcpy(bytes.data() + i * sizeof e, &e, sizeof e);
        }
        m_control.te_ctl_set_answer_bytes(function, bytes.data(), uint32_t(bytes.size()));
    }

    // One row of cells: text, integer, blob or NULL.
    struct Cell {
        enum Kind { Text, Int, Blob, Null } kind;
        std::u16string text;
        int64_t value = 0;
        std::vector<uint8_t> bytes;
    };
    static Cell T(const std::u16string& text) { return {Cell::Text, text, 0, {}}; }
    static Cell I(int64_t value) { return {Cell::Int, {}, value, {}}; }
    static Cell B(std::vector<uint8_t> bytes) { return {Cell::Blob, {}, 0, std::move(bytes)}; }
    static Cell N() { return {Cell::Null, {}, 0, {}}; }
    CSqlRow Row(const std::vector<Cell>& cells) {
        m_rows.Clear();
        m_rows.SetColumnCount(int(cells.size()));
        for (const Cell& c : cells) {
            if (c.kind == Cell::Text) m_rows.AddText(c.text.data(), c.text.size());
            if (c.kind == Cell::Int) m_rows.AddInt64(c.value);
            if (c.kind == Cell::Blob) m_rows.AddBlob(c.bytes.data(), c.bytes.size());
            if (c.kind == Cell::Null) m_rows.AddNull();
        }
        return m_rows.GetRow(0);
    }

    zk::testing::EngineControl m_control;
    zk::testing::TempDir m_dir;
    CSqlResultSet m_rows;
};

}  // namespace ZkTorvane
