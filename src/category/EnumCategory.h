// CEnumCategory and CEnumCategoryView: ordered snapshots of categories and of
// views, the same body as the task enumerator's. Interface thread; the last
// reference ends each.
#pragma once

#include "category/CategoryInterfaces.h"
#include "foundation/EnumSnapshot.h"

namespace ZkTorvane {

using CEnumCategory = CEnumSnapshot<IEnumCategory, ICategory>;
using CEnumCategoryView = CEnumSnapshot<IEnumCategoryView, ICategoryView>;

}  // namespace ZkTorvane
