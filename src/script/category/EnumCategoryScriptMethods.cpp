/*
 * Instantiates the shared enumerator template for categories and for category views and builds a
 * method table from each; an alias ties both interfaces to their script class names, so the four
 * arguments must belong together.
 */
#include "script/category/EnumCategoryScriptMethods.h"

#include "category/CategoryInterfaces.h"
#include "script/runtime/EnumScriptMethods.h"

namespace ZkTorvane {

namespace {

using CategoryMethods = CEnumScriptMethods<IEnumCategory, ICategory, kEnumCategoryScriptClassName,
                                           kCategoryScriptClassName>;
using ViewMethods =
    CEnumScriptMethods<IEnumCategoryView, ICategoryView, kEnumCategoryViewScriptClassName,
                       kCategoryViewScriptClassName>;

}  // namespace

const ZKLRT_Method kEnumCategoryScriptMethods[] = ZK_ENUM_SCRIPT_METHODS(CategoryMethods);
const ZKLRT_Method kEnumCategoryViewScriptMethods[] = ZK_ENUM_SCRIPT_METHODS(ViewMethods);

}  // namespace ZkTorvane
