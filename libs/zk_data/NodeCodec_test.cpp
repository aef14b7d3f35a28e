/*
 * Tests the codec on trees built in memory and on byte strings put together by hand. The helpers
 * build a sample tree, encode and decode it, and make headers whose fields can be set wrongly on
 * purpose, so that each refusal can be tied to one code. The last tests go through LoadFromBytes
 * and SetValue, which must leave the node unchanged on failure and copy instead of share.
 */
#include "NodeCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zk_data {
namespace {

using os::ComPtr;

// GetChild adds a missing child, so this helper both builds trees and looks into them.
ComPtr<CDataNode> Child(CDataNode& parent, const char* key) {
    os::ScopedVariant answer;
    EXPECT_EQ(parent.GetChild(key, answer.get()), os::S_OK);
    // The result holds its own reference, since the variant goes out of scope on return.
    return ComPtr<CDataNode>(CDataNode::FromUnknown(answer.value().pdispVal));
}

// root: "user data" { "owner": { "a": 42, "b": "text ü" }, "empty": {} }
ComPtr<CDataNode> SampleTree() {
    ComPtr<CDataNode> root = CDataNode::Create();
    root->SetText(u"user data");
    ComPtr<CDataNode> owner = Child(*root, "owner");
    Child(*owner, "a")->SetNumber(-42);
    // The last character lies outside the basic plane and takes two UTF-16 units, so this text is
    // 8 units long and covers a surrogate pair.
    Child(*owner, "b")->SetText(u"text \u00FC\U0001F600");
    Child(*root, "empty");
    return root;
}

std::string Encode(const CDataNode& node, bool withChildren = true) {
    std::string bytes;
    EXPECT_EQ(EncodeTree(node, withChildren, &bytes), os::S_OK);
    return bytes;
}

// A failed decode leaves node null, so *out is null then as well.
HRESULT Decode(const std::string& bytes, ComPtr<CDataNode>* out = nullptr) {
    ComPtr<CDataNode> node;
    const HRESULT hr =
        DecodeTree(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &node);
    if (out) *out = node;
    return hr;
}

// Takes the length as an argument instead of measuring a body, so a test can state a wrong one.
std::string Header(uint32_t bodyLength, uint8_t flags = 1, uint8_t version = kCodecVersion) {
    std::string h = "ZKDN";
    h.push_back(static_cast<char>(version));
    h.push_back(static_cast<char>(flags));
    h.append(2, '\0');
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<char>(bodyLength >> (8 * i) & 0xFF));
    return h;
}

std::string WithHeader(const std::string& body, uint8_t flags = 1) {
    return Header(static_cast<uint32_t>(body.size()), flags) + body;
}

TEST(NodeCodecTest, TreeRoundTripsIntoAnEqualTree) {
    ComPtr<CDataNode> root = SampleTree();
    ComPtr<CDataNode> loaded;
    ASSERT_EQ(Decode(Encode(*root), &loaded), os::S_OK);
    EXPECT_TRUE(loaded->TreeEquals(*root));
    // Comparing the bytes too shows that saving does not depend on how the tree was built.
    EXPECT_EQ(Encode(*loaded), Encode(*root));
}

TEST(NodeCodecTest, ValueOnlyFormDropsChildren) {
    ComPtr<CDataNode> root = SampleTree();
    ComPtr<CDataNode> loaded;
    ASSERT_EQ(Decode(Encode(*root, false), &loaded), os::S_OK);
    EXPECT_EQ(loaded->text(), u"user data");
    EXPECT_TRUE(loaded->children().empty());
}

TEST(NodeCodecTest, EveryTruncationIsRefused) {
    const std::string bytes = Encode(*SampleTree());
    // Once the header is whole, each shorter cut still fails, because the stated body length
    // exceeds the bytes left.
    for (size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        const HRESULT hr = Decode(bytes.substr(0, n));
        EXPECT_TRUE(hr == ZK_DATA_E_TRUNCATED || hr == ZK_DATA_E_BAD_MAGIC) << std::hex << hr;
    }
}

TEST(NodeCodecTest, MalformedBytesGetTheirCode) {
    const std::string none(1, '\0');
    // The smallest node with children included: one type byte and a four-byte count of zero, hence
    // Header(5) below.
    const std::string noChildren = none + std::string(4, '\0');
    // Literals holding a NUL are given with their length, since a plain C string would end there.
    // "string past the end" claims 0x7FFFFFFF units with no byte behind them, so it must fail
    // before a buffer is made.
    struct Case {
        const char* what;
        std::string bytes;
        HRESULT expected;
    } cases[] = {
        {"bad magic", "ZKDX" + Header(5).substr(4) + noChildren, ZK_DATA_E_BAD_MAGIC},
        {"future version", Header(5, 1, 2) + noChildren, ZK_DATA_E_BAD_VERSION},
        {"unknown flag", Header(5, 3) + noChildren, ZK_DATA_E_MALFORMED},
        {"reserved set", "ZKDN\x01\x01\x01" + std::string("\0\x05\0\0\0", 5) + noChildren,
         ZK_DATA_E_MALFORMED},
        {"body longer than said", Header(4) + noChildren, ZK_DATA_E_MALFORMED},
        {"body shorter than said", Header(9) + noChildren, ZK_DATA_E_TRUNCATED},
        {"unknown value type", WithHeader(std::string("\x07", 1) + std::string(4, '\0')),
         ZK_DATA_E_MALFORMED},
        {"string past the end", WithHeader(std::string("\x01\xFF\xFF\xFF\x7F", 5)),
         ZK_DATA_E_TRUNCATED},
        {"child count past the end", WithHeader(none + std::string("\xFF\xFF\xFF\xFF", 4)),
         ZK_DATA_E_TRUNCATED},
        {"empty key", WithHeader(none + std::string("\x01\0\0\0\0\0", 6) + noChildren),
         ZK_DATA_E_MALFORMED},
        {"key with NUL", WithHeader(none + std::string("\x01\0\0\0\x02\0a\0", 8) + noChildren),
         ZK_DATA_E_MALFORMED},
        {"duplicate key",
         WithHeader(none + std::string("\x02\0\0\0", 4) + std::string("\x01\0a", 3) + noChildren +
                    std::string("\x01\0a", 3) + noChildren),
         ZK_DATA_E_MALFORMED},
        {"keys out of order",
         WithHeader(none + std::string("\x02\0\0\0", 4) + std::string("\x01\0b", 3) + noChildren +
                    std::string("\x01\0a", 3) + noChildren),
         ZK_DATA_E_MALFORMED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Decode(c.bytes), c.expected);
    }
}

std::string NestedBody(uint32_t depth) {
    // Each level: no value, one child "k" holding the next level.
    std::string body;
    // Eight bytes a level: type 0, child count 1, key length 1 and the key "k".
    for (uint32_t i = 0; i < depth; ++i) body += std::string("\0\x01\0\0\0\x01\0k", 8);
    // The innermost node has no value and no children, and sits at the given depth.
    return body + std::string(5, '\0');
}

TEST(NodeCodecTest, NestingIsLimitedOnLoadAndSave) {
    ComPtr<CDataNode> loaded;
    EXPECT_EQ(Decode(WithHeader(NestedBody(kMaxDepth)), &loaded), os::S_OK);
    EXPECT_EQ(Decode(WithHeader(NestedBody(kMaxDepth + 1))), ZK_DATA_E_TOO_DEEP);

    ComPtr<CDataNode> root = CDataNode::Create();
    ComPtr<CDataNode> node = root;
    // Runs kMaxDepth + 1 times, so the last node is one level below the limit.
    for (uint32_t i = 0; i <= kMaxDepth; ++i) node = Child(*node, "k");
    std::string bytes;
    EXPECT_EQ(EncodeTree(*root, true, &bytes), ZK_DATA_E_TOO_DEEP);
}

TEST(NodeCodecTest, FailedLoadLeavesTheNodeAsItWas) {
    ComPtr<CDataNode> root = SampleTree();
    ComPtr<CDataNode> before = root->Clone();
    std::string bytes = Encode(*root);
    // This is the top byte of a little-endian count, so 16777216 children are claimed. The total
    // length stays right, so the header passes and the failure comes deep inside the tree.
    bytes.back() = '\x01';  // the last child's child count now claims a child
    uint32_t count = static_cast<uint32_t>(bytes.size());
    EXPECT_EQ(root->LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), &count),
              ZK_DATA_E_TRUNCATED);
    EXPECT_TRUE(root->TreeEquals(*before));
}

TEST(NodeCodecTest, SetValueWithANodeCopiesItsTree) {
    ComPtr<CDataNode> source = SampleTree();
    ComPtr<CDataNode> target = CDataNode::Create();
    os::VARIANT v;
    os::VariantInit(&v);
    v.vt = os::VT_DISPATCH;
    // The node reaches IDispatch through two interfaces, so the cast chooses one.
    v.pdispVal = static_cast<IDataNode*>(source.Get());
    ASSERT_EQ(target->SetValue(v), os::S_OK);
    EXPECT_TRUE(target->TreeEquals(*source));
    // A copy, not a share: changing the source leaves the target alone.
    source->SetNumber(1);
    EXPECT_FALSE(target->TreeEquals(*source));

    // Copying a node's own child into it replaces the tree with that child's.
    ComPtr<CDataNode> owner = Child(*target, "owner");
    v.pdispVal = static_cast<IDataNode*>(owner.Get());
    // owner is still part of target when the call starts; the reference held here keeps it alive
    // when target's old children are dropped.
    ASSERT_EQ(target->SetValue(v), os::S_OK);
    // The two are "a" and "b"; "owner" and "empty" are gone.
    EXPECT_EQ(target->children().size(), 2u);
    EXPECT_EQ(target->HasChild("a"), os::S_OK);
}

}  // namespace
}  // namespace zk_data
