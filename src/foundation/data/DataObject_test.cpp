/*
 * Exercises the wrapper against the real data library and against FakeNode, whose answers the
 * tests set. The library cases cover values, children, copying, saving and loading; the fake
 * supplies results such as S_FALSE, failures with filled out values and a missing stream
 * interface. The first test needs a process without the library, while the fixture loads it for
 * all the others through IsZkDataPresent. Tests share that loaded library but make their own
 * nodes, so no tree passes from one to the next.
 */
#include "foundation/data/DataObject.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/PathUtil.h"
#include "platform/base/LastError.h"

namespace ZkTorvane {
namespace {

using os::ComPtr;

// The library, once loaded, stays for the life of the process, so the case without
// it runs in a fresh process of its own (a re-run of this program), whatever ran before.
TEST(DataObjectAbsentTest, NothingIsMadeWithoutTheLibrary) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Results are gathered into one flag and sent back as the exit code, because an expectation
    // failing in the child process would not be recorded in the parent.
    EXPECT_EXIT(
        {
            bool absent = !LoadZkData(u"/nonexistent/libzk_data.so") && !LoadZkData(nullptr);
            void* object = reinterpret_cast<void*>(0x1);
            absent = absent &&
                     !CreateDataLibraryObject(zk_data::kDataNodeClsid, IDataNode::kIid, &object);
            absent = absent && object == reinterpret_cast<void*>(0x1);  // untouched
            absent = absent && CDataObjectRef::Create().IsEmpty();
            os::VARIANT v;
            os::VariantInit(&v);
            absent = absent && CDataObjectRef::CreateFromVariant(v).IsEmpty();
            std::exit(absent ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A node of another origin whose answers a test chooses; it has no stream interface.
class FakeNode : public IDataNode {
public:
    using Interfaces = os::InterfaceMap<IDataNode, os::Via<os::IDispatch, IDataNode>>;
    HRESULT childResult = S_OK;
    // Owned by the fake: GetChild hands out copies of it, and the destructor clears it.
    os::VARIANT childAnswer{};
    HRESULT formatResult = S_OK;
    HRESULT hasChildResult = S_OK;

    HRESULT SetValue(os::VARIANT) override { return E_NOTIMPL; }
    HRESULT GetValueType(int32_t*) override { return E_FAIL; }
    HRESULT Equals(os::VARIANT, os::VARIANT_BOOL* p) override {
        *p = os::VARIANT_TRUE;
        return E_FAIL;  // a failed call answers false whatever it wrote
    }
    HRESULT SetFormat(uint8_t) override { return formatResult; }
    HRESULT SetOption(int32_t, os::VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT GetInt64(int64_t*) override { return E_FAIL; }
    HRESULT GetString(os::BSTR* p) override {
        *p = nullptr;
        return E_FAIL;
    }
    HRESULT SetString(os::BSTR) override { return E_NOTIMPL; }
    HRESULT GetChild(const char*, os::VARIANT* p) override {
        // The copy is made before childResult is returned, so a failing GetChild still leaves a
        // filled variant, which the wrapper must ignore and release.
        HRESULT hr = os::VariantCopy(p, &childAnswer);
        return FAILED(hr) ? hr : childResult;
    }
    HRESULT HasChild(const char*) override { return hasChildResult; }
    HRESULT LoadFromBytes(const uint8_t*, uint32_t*) override {
        // Differs from E_FAIL so that a test can tell which of the two codes the wrapper reported.
        os::SetLastError(1392);
        return E_FAIL;
    }

protected:
    // Protected, so a test cannot delete the fake directly; its life ends with its last reference.
    virtual ~FakeNode() { os::VariantClear(&childAnswer); }
};

// Cases that need the library loaded. The helpers make nodes of the library, fakes and integer
// variants.
class DataObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the cases need not handle
        // a missing library.
        ASSERT_TRUE(IsZkDataPresent()) << "libzk_data.so missing beside the test program";
    }

    // The caller's pointer and the wrapper hold a reference each, so a test can change the fake's
    // answers after wrapping it.
    static CDataObjectRef Fake(ComPtr<FakeNode>* out) {
        *out = os::ComObject<FakeNode>::Create();
        return CDataObjectRef(ComPtr<IDataNode>(out->Get()));
    }
    static CDataObjectRef NewNode() {
        CDataObjectRef node = CDataObjectRef::Create();
        // ASSERT_FALSE cannot be used here, since it returns without a value.
        EXPECT_FALSE(node.IsEmpty());
        return node;
    }
    // VT_I8 owns nothing, so the result can be dropped without VariantClear.
    static os::VARIANT Int64(int64_t value) {
        os::VARIANT v;
        os::VariantInit(&v);
        v.vt = os::VT_I8;
        v.llVal = value;
        return v;
    }
};

TEST_F(DataObjectTest, ProbeKeepsItsAnswerAndObjectsAreMadeByClass) {
    EXPECT_TRUE(IsZkDataPresent());
    // No such file is needed: the library is already loaded, so the path is not looked at.
    EXPECT_TRUE(LoadZkData(u"/ignored/once/loaded"));
    void* object = nullptr;
    // An interface id passed as the class id gives a class the library does not make. The pointer
    // must then be null, unlike the case without a library, where it is left alone.
    EXPECT_FALSE(
        CreateDataLibraryObject(IDataNode::kIid, IDataNode::kIid, &object));  // unknown class
    EXPECT_EQ(object, nullptr);
    EXPECT_FALSE(CreateDataLibraryObject(zk_data::kDataNodeClsid, IDataNode::kIid, nullptr));
    ASSERT_TRUE(CreateDataLibraryObject(zk_data::kDataNodeClsid, IDataNodeStream::kIid, &object));
    // The adopting temporary dies at the end of the statement and releases the object.
    ComPtr<IDataNodeStream>::Adopt(static_cast<IDataNodeStream*>(object));
}

// A node holds one type at a time, and asking for the other gives 0 or an empty string. The
// integer -2 read as unsigned is 2^64 - 2, hence the FE at the end.
TEST_F(DataObjectTest, ValuesByType) {
    CDataObjectRef node = NewNode();
    EXPECT_EQ(node.GetValueType(), zk_data::kValueNone);
    ASSERT_EQ(node.SetString(u"\u4E2D text"), S_OK);
    EXPECT_EQ(node.GetValueType(), zk_data::kValueString);
    EXPECT_EQ(node.GetString(), u"\u4E2D text");
    EXPECT_EQ(node.GetInt64(), 0);
    ASSERT_EQ(node.SetValueFromVariant(Int64(-2)), S_OK);
    EXPECT_EQ(node.GetValueType(), zk_data::kValueInt64);
    EXPECT_EQ(node.GetUInt64(), 0xFFFFFFFFFFFFFFFEull);
    EXPECT_EQ(node.GetString(), u"");
}

TEST_F(DataObjectTest, ChildrenAreAttachedAndHasChildAddsNone) {
    CDataObjectRef store = NewNode();
    EXPECT_FALSE(store.HasChild("UserData"));
    EXPECT_FALSE(store.HasChild("UserData"));  // asking added nothing
    // GetChild adds what is missing, so this one chain builds three levels under store.
    CDataObjectRef key =
        store.GetChild("UserData").GetChildByString("owner").GetChildByString("key");
    ASSERT_FALSE(key.IsEmpty());
    ASSERT_EQ(key.SetString(u"v"), S_OK);
    EXPECT_TRUE(store.HasChild("UserData"));
    EXPECT_TRUE(store.GetChild("UserData").HasChild("owner"));
    // The child handed back is the tree's own node, not a copy.
    EXPECT_EQ(store.GetChild("UserData").GetChild("owner").GetChild("key").GetString(), u"v");
    // The length 3 is needed, as a string built from the literal alone would stop at "a".
    EXPECT_TRUE(store.GetChildByString(std::string("a\0b", 3)).IsEmpty());
}

TEST_F(DataObjectTest, SetValueCopiesAndEqualsCompares) {
    CDataObjectRef a = NewNode();
    CDataObjectRef b = NewNode();
    ASSERT_EQ(a.GetChild("x").SetValueFromVariant(Int64(7)), S_OK);
    EXPECT_FALSE(a.Equals(b));
    ASSERT_EQ(b.SetValue(a), S_OK);
    EXPECT_TRUE(a.Equals(b));
    // Changing b's child to 8 must leave a's at 7, which shows that SetValue copied the children
    // instead of sharing them.
    ASSERT_EQ(b.GetChild("x").SetValueFromVariant(Int64(8)), S_OK);
    EXPECT_FALSE(a.Equals(b));
    EXPECT_EQ(a.GetChild("x").GetInt64(), 7);
    EXPECT_FALSE(a.Equals(CDataObjectRef()));

    // A node of another kind is refused, not half-copied.
    ComPtr<FakeNode> fake;
    EXPECT_TRUE(FAILED(a.SetValue(Fake(&fake))));
    EXPECT_EQ(a.GetChild("x").GetInt64(), 7);
}

// Both nodes get the same option and format before the bytes are saved or loaded. The size 2^40
// does not fit in 32 bits, so a value cut to that width on the way would show.
TEST_F(DataObjectTest, SavedTreeLoadsBackEqual) {
    CDataObjectRef store = NewNode();
    ASSERT_EQ(store.GetChild("UserData").GetChild("owner").GetChild("name").SetString(u"n\u00E9"),
              S_OK);
    ASSERT_EQ(store.GetChild("UserData")
                  .GetChild("owner")
                  .GetChild("size")
                  .SetValueFromVariant(Int64(int64_t{1} << 40)),
              S_OK);
    ASSERT_EQ(store.SetOption(zk_data::kOptionWholeTree, true), S_OK);
    ASSERT_TRUE(store.SetFormat(zk_data::kFormatBinary));
    std::string bytes;
    // Starts at a value other than 0, so the check below proves that SaveToBytes wrote its
    // success.
    uint32_t error = 99;
    store.SaveToBytes(&bytes, &error);
    EXPECT_EQ(error, 0u);
    ASSERT_FALSE(bytes.empty());

    CDataObjectRef loaded = NewNode();
    ASSERT_EQ(loaded.SetOption(zk_data::kOptionWholeTree, true), S_OK);
    ASSERT_TRUE(loaded.SetFormat(zk_data::kFormatBinary));
    const uint32_t count = static_cast<uint32_t>(bytes.size());
    EXPECT_EQ(loaded.LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), &count), 0u);
    EXPECT_TRUE(loaded.Equals(store));
    EXPECT_EQ(loaded.GetChild("UserData").GetChild("owner").GetChild("size").GetInt64(),
              int64_t{1} << 40);
}

TEST_F(DataObjectTest, MalformedBytesAreRefusedWithTheirCode) {
    CDataObjectRef node = NewNode();
    ASSERT_EQ(node.SetString(u"kept"), S_OK);
    const std::string garbage = "ZKDN\x01\x01\0\0\xFF\0\0\0";
    const uint32_t count = static_cast<uint32_t>(garbage.size());
    EXPECT_EQ(node.LoadFromBytes(reinterpret_cast<const uint8_t*>(garbage.data()), &count),
              static_cast<uint32_t>(zk_data::ZK_DATA_E_TRUNCATED));
    // A refused load must leave the earlier value in place.
    EXPECT_EQ(node.GetString(), u"kept");
    EXPECT_FALSE(node.SetFormat(7));

    // A node that sets the last error reports that instead.
    ComPtr<FakeNode> fake;
    // The fake returns E_FAIL, but ErrorOf prefers the last error that the call set.
    EXPECT_EQ(Fake(&fake).LoadFromBytes(reinterpret_cast<const uint8_t*>(garbage.data()), &count),
              1392u);
}

TEST_F(DataObjectTest, OnlyExactSuccessCountsForHasChildAndSetFormat) {
    ComPtr<FakeNode> fake;
    CDataObjectRef node = Fake(&fake);
    EXPECT_TRUE(node.HasChild("k"));
    EXPECT_TRUE(node.SetFormat(2));
    // S_FALSE passes SUCCEEDED, so these checks would catch a wrapper that tested for success
    // instead of comparing with S_OK.
    fake->hasChildResult = S_FALSE;
    fake->formatResult = S_FALSE;
    EXPECT_FALSE(node.HasChild("k"));
    EXPECT_FALSE(node.SetFormat(2));
    EXPECT_FALSE(node.Equals(NewNode()));  // the fake's failed call wrote VARIANT_TRUE
}

TEST_F(DataObjectTest, FailedGetChildGivesNoNode) {
    ComPtr<FakeNode> fake;
    CDataObjectRef node = Fake(&fake);
    // The failure has to win even though the fake also fills in an answer, here an empty variant.
    fake->childResult = E_FAIL;
    EXPECT_TRUE(node.GetChild("k").IsEmpty());

    // A successful answer that is not an object becomes a detached node holding it.
    fake->childResult = S_OK;
    fake->childAnswer = Int64(5);
    CDataObjectRef value = node.GetChild("k");
    ASSERT_FALSE(value.IsEmpty());
    EXPECT_EQ(value.GetInt64(), 5);
    // Back to VT_EMPTY, which is still a successful answer: the wrapper gives a new node without a
    // value, not an empty wrapper. The integer held before owns nothing, so it needs no clearing.
    os::VariantInit(&fake->childAnswer);
    value = node.GetChild("k");
    ASSERT_FALSE(value.IsEmpty());
    EXPECT_EQ(value.GetValueType(), zk_data::kValueNone);
}

TEST_F(DataObjectTest, SaveWithoutStreamInterface) {
    ComPtr<FakeNode> fake;
    CDataObjectRef node = Fake(&fake);
    // Old content shows that the output is cleared on failure too.
    std::string bytes = "stale";
    uint32_t error = 0;
    node.SaveToBytes(&bytes, &error);
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(error, zk::win32::kBadPathArgument);
    bytes = "stale";
    // Without pError the failure shows only as empty output.
    node.SaveToBytes(&bytes);
    EXPECT_EQ(bytes, "");
}

TEST_F(DataObjectTest, VariantAndDispatchForms) {
    CDataObjectRef node = NewNode();
    ASSERT_EQ(node.SetString(u"v"), S_OK);
    os::VARIANT v = node.ToVariant();
    ASSERT_EQ(v.vt, os::VT_DISPATCH);
    // FromDispatch takes its own reference, so same stays valid after v is cleared below.
    CDataObjectRef same = CDataObjectRef::FromDispatch(v.pdispVal);
    EXPECT_EQ(same.Get(), node.Get());
    CDataObjectRef copy = CDataObjectRef::CreateFromVariant(v);  // a new node with the same tree
    EXPECT_NE(copy.Get(), node.Get());
    EXPECT_TRUE(copy.Equals(node));
    os::VariantClear(&v);
    EXPECT_EQ(CDataObjectRef().ToVariant().vt, os::VT_EMPTY);
    EXPECT_TRUE(CDataObjectRef::FromDispatch(nullptr).IsEmpty());
}

}  // namespace
}  // namespace ZkTorvane
