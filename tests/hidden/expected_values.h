#pragma once

#include <string_view>

// The values the host keeps hidden, in clear. Only tests may include this: a binary that links it would carry
// them in clear.
namespace cva::test {

inline constexpr std::string_view kConnectionRecordName = "link-state.bin";
inline constexpr std::string_view kConnectionRecordEntropy = "E3-mHi_cLtURr8dJBawawd";
inline constexpr std::string_view kDeviceKeyName = "device.key";
inline constexpr std::string_view kDeviceKeyEntropy = "XpNROgE-eI8v";
inline constexpr std::string_view kSessionStoreName = "session.dat";
inline constexpr std::string_view kSessionStoreEntropy = "oJqS4i-HrZxq6";
inline constexpr std::string_view kProvisionStateName = "setup-state.dat";
inline constexpr std::string_view kProvisionStateEntropy = "ig81IfaliZtXf6vkN";
inline constexpr std::string_view kOAuthBrokerBaseUrl =
    "https://auth-broker.halvreth.example/corvane-ai/supabase/auth";
inline constexpr std::string_view kOAuthRedirectPath = "/oauth/redirect/supabase-v1";
inline constexpr std::string_view kManagementApiBaseUrl = "https://api.supabase.com";
inline constexpr std::string_view kOAuthAuthorizeAddress = "https://api.supabase.com/v1/oauth/authorize";

inline constexpr std::string_view kAllHiddenValues[] = {
    kConnectionRecordName, kConnectionRecordEntropy, kDeviceKeyName,        kDeviceKeyEntropy,
    kSessionStoreName,     kSessionStoreEntropy,     kProvisionStateName,   kProvisionStateEntropy,
    kOAuthBrokerBaseUrl,   kOAuthRedirectPath,       kManagementApiBaseUrl, kOAuthAuthorizeAddress,
};

}  // namespace cva::test
