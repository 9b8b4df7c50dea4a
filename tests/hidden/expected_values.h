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
inline constexpr std::string_view kOAuthBrokerTokenPath = "/oauth/token/supabase-v1";
inline constexpr std::string_view kOAuthBrokerRevokePath = "/oauth/revoke/supabase-v1";
inline constexpr std::string_view kOAuthClientId = "5d0c1e2f-7a3b-4c8d-9e6f-a1b2c3d4e5f6";
inline constexpr std::string_view kManagementApiBaseUrl = "https://api.supabase.com";
inline constexpr std::string_view kOAuthAuthorizeAddress = "https://api.supabase.com/v1/oauth/authorize";

inline constexpr std::string_view kAllHiddenValues[] = {
    kConnectionRecordName, kConnectionRecordEntropy, kDeviceKeyName,        kDeviceKeyEntropy,
    kSessionStoreName,     kSessionStoreEntropy,     kProvisionStateName,   kProvisionStateEntropy,
    kOAuthBrokerBaseUrl,   kOAuthRedirectPath,       kOAuthBrokerTokenPath, kOAuthBrokerRevokePath,
    kOAuthClientId,        kManagementApiBaseUrl,    kOAuthAuthorizeAddress,
};

}  // namespace cva::test
