#include "category/CategoryView.h"

#include "category/Category.h"
#include "category/filter/ViewTypeFilter.h"

namespace ZkTorvane {

CCategoryView::CCategoryView(uint32_t type, CCategory* category,
                             std::unique_ptr<CTaskFilterAnd> filter)
    : m_type(type),
      m_category(category ? category->GetWeakPtr() : os::WeakPtr<CCategory>()),
      m_filter(std::move(filter)) {}

HRESULT CCategoryView::Create(uint32_t type, CCategory* category,
                              os::ComPtr<CCategoryView>* ppView) {
    std::unique_ptr<CTaskFilterAnd> filter = CreateViewTypeFilter(type);
    if (category && category->Id() != CCategory::kRootId) {
        filter->AddCondition(std::make_unique<CTaskFilterCategoryId>(category->Id()));
    } else {
        filter->AddCondition(std::make_unique<CTaskFilterNoUserCategory>());
    }
    *ppView = os::ComObject<CCategoryView>::Create(type, category, std::move(filter));
    return *ppView ? S_OK : E_FAIL;
}

HRESULT CCategoryView::GetId(uint32_t* pId) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pId) return E_INVALIDARG;
    *pId = m_id;
    return S_OK;
}

HRESULT CCategoryView::GetType(uint32_t* pType) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pType) return E_INVALIDARG;
    *pType = m_type;
    return S_OK;
}

HRESULT CCategoryView::GetCategory(ICategory** ppCategory) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppCategory || *ppCategory) return E_INVALIDARG;
    CCategory* category = m_category.get();
    if (!category) return E_FAIL;
    *ppCategory = os::ComPtr<ICategory>(category).Detach();
    return S_OK;
}

uint32_t CCategoryView::Id() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_id;
}

void CCategoryView::SetId(uint32_t id) {
    ZK_ASSERT_THREAD(m_thread);
    m_id = id;
}

uint32_t CCategoryView::Type() const { return m_type; }

CCategory* CCategoryView::Category() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_category.get();
}

const CTaskSortProperty& CCategoryView::GetSortProperty() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_sortProperty;
}

CategoryViewValues CCategoryView::StoredValues() const {
    ZK_ASSERT_THREAD(m_thread);
    CCategory* category = m_category.get();
    CategoryViewValues values;
    values.viewId = static_cast<int32_t>(m_id);
    values.type = static_cast<int32_t>(m_type);
    values.categoryId = category ? static_cast<int32_t>(category->Id()) : kNoCategoryId;
    values.packedSortProperty = static_cast<int64_t>(m_sortProperty.Pack());
    return values;
}

void CCategoryView::SetStoredOrder(std::vector<uint64_t> taskIds) {
    ZK_ASSERT_THREAD(m_thread);
    m_storedOrder = std::move(taskIds);
}

const std::vector<uint64_t>& CCategoryView::StoredOrder() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_storedOrder;
}

void CCategoryView::OnTaskChange(CTaskBasic*, uint32_t) { ZK_ASSERT_THREAD(m_thread); }

}  // namespace ZkTorvane
