#pragma once

#include "config/asset_store.h"

namespace cva {

// The page, embedded at build time from web/dist; defined by the generated library `cva_embedded_assets`,
// which only the application links.
const AssetStore& embedded_assets();

}  // namespace cva
