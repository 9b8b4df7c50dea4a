#pragma once

#include <array>
#include <string_view>

#include "commands/commands.h"

namespace cva {

struct GuideEntry {
  std::string_view key;
  std::string_view file_name;
};
inline constexpr std::array<GuideEntry, 8> kGuides = {{
    {"server_supabase", "G1_SG_Server_Setup_Guide_Supabase.pdf"},
    {"server_aws", "G2_SG_Server_Setup_Guide_AWS.pdf"},
    {"server_azure", "G3_SG_Server_Setup_Guide_Microsoft_Azure.pdf"},
    {"server_google_cloud", "G4_SG_Server_Setup_Guide_Google_Cloud.pdf"},
    {"server_company", "G5_SG_Server_Setup_Guide_Company_Server.pdf"},
    {"ai_keys", "G6_AKG_AI_API_Key_Guide.pdf"},
    {"pc_connection", "G7_PCG_PC_Connection_and_Sign_in_Guide.pdf"},
    {"server_other_cloud", "G8_SG_Server_Setup_Guide_Other_Cloud.pdf"},
}};

struct ProviderSite {
  std::string_view key;
  std::string_view address;
};
inline constexpr std::array<ProviderSite, 3> kProviderSites = {{
    {"aws", "https://console.aws.amazon.com/"},
    {"azure", "https://portal.azure.com/"},
    {"google_cloud", "https://console.cloud.google.com/"},
}};

struct OpenGuideArgs {
  std::size_t guide = 0;  // index in kGuides
  static OpenGuideArgs read(ArgReader& args);
};

struct OpenProviderSiteArgs {
  std::size_t provider = 0;  // index in kProviderSites
  static OpenProviderSiteArgs read(ArgReader& args);
};

// Opens a guide shipped in resources/guides beside the executable with the desktop's default program: "IO"
// when the executable's folder is unknown or the guide is not a regular file there, "INTERNAL" when nothing
// could be started.
Result<void> open_guide(CommandContext& ctx, const OpenGuideArgs& args);

// Opens one of the fixed provider consoles in the default browser; "INTERNAL" when nothing could be started.
Result<void> open_provider_site(CommandContext& ctx, const OpenProviderSiteArgs& args);

}  // namespace cva
