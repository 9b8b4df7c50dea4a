/*
 * Keeps the user-scope key as an item in the desktop's Secret Service, through libsecret.
 * open_secret_service_key_store checks that the bus and the service already run and that the
 * default collection is unlocked before it builds a store. The store finds its item by schema and
 * attributes; creation happens under a file lock and ends with a new load, so callers get the key
 * the service holds. The calls are synchronous and block the calling thread.
 */
#include <libsecret/secret.h>

#include <utility>

#include "core/file_io.h"
#include "os/file_lock.h"
#include "os/glib_handles.h"
#include "os/key_store.h"

namespace cva {
namespace {

constexpr char kProductAttribute[] = "CorvaneAI";
constexpr char kUserScopeAttribute[] = "user";
constexpr char kItemLabel[] = "Corvane AI protection key";
constexpr char kSecretServiceBusName[] = "org.freedesktop.secrets";
// Limits only the NameHasOwner query; the libsecret calls are not given it.
constexpr int kBusCallTimeoutMs = 2000;

using SecretValuePtr = GPtr<SecretValue, secret_value_unref>;  // libsecret wipes the value on release

// Built once and kept for the life of the process, so the pointer stays valid. The zeroed entries
// after the two attributes end the list. With SECRET_SCHEMA_NONE a search also matches the schema
// name, so changing the name or an attribute would hide keys already stored.
const SecretSchema* key_schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "org.halvreth.corvaneai.ProtectionKey";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"product", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"scope", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

// Used for both searching and storing; the two must agree or a stored key would not be found
// again. The typed null ends the variadic argument list.
GPtr<GHashTable, g_hash_table_unref> key_attributes() {
  return GPtr<GHashTable, g_hash_table_unref>(secret_attributes_build(
      key_schema(), "product", kProductAttribute, "scope", kUserScopeAttribute, static_cast<char*>(nullptr)));
}

// The default collection when it exists and is unlocked, so that nothing done with it prompts the user.
GObjectRef<SecretCollection> unlocked_default_collection(SecretService* service) {
  GErrorOwner error;
  auto collection = GObjectRef<SecretCollection>::adopt(secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, error.out()));
  // A missing collection, a failed call and a locked collection all give an empty reference;
  // callers do not tell them apart.
  if (!collection || secret_collection_get_locked(collection.get())) return {};
  return collection;
}

class SecretServiceKeyStore final : public KeyStore {
 public:
  SecretServiceKeyStore(GObjectRef<SecretService> service, std::filesystem::path lock_file)
      : service_(std::move(service)), lock_file_(std::move(lock_file)) {}

  KeyLookup load() override {
    auto attributes = key_attributes();
    GErrorOwner error;
    // No unlock flag: a locked item is reported, never prompted for.
    GList* items = secret_service_search_sync(service_.get(), key_schema(), attributes.get(),
                                              SECRET_SEARCH_LOAD_SECRETS, nullptr, error.out());
    // The search returns null both on failure and when nothing matches, so the error is tested
    // first. Taking a failure for absent would make load_or_create store a second key.
    if (error) return KeyFailure::io;
    if (!items) return KeyFailure::absent;
    // Without SECRET_SEARCH_ALL the search yields at most one item. The key is read before the
    // list is freed, since the list owns the reference to the item.
    KeyLookup key = key_of(static_cast<SecretItem*>(items->data));
    g_list_free_full(items, g_object_unref);
    return key;
  }

  KeyLookup load_or_create() override {
    // Without it, two processes that both find no key would each store one and go on with their own.
    if (!create_private_directories(lock_file_.parent_path())) return KeyFailure::io;
    FileLock lock(lock_file_, 0600);
    if (!lock.held()) return KeyFailure::io;
    // Searching only after the lock is held lets the second of two processes find the first one's
    // key. Only absent leads on to creation: an io result may stand for a locked item, and files
    // sealed with its key would not open with a new one.
    if (auto existing = load(); existing || existing.error() == KeyFailure::io) return existing;
    // Checked again because the collection may have been locked since this store was opened.
    auto collection = unlocked_default_collection(service_.get());
    if (!collection) return KeyFailure::io;
    SecretBytes key(kProtectionKeyBytes);
    random_bytes(key.span());
    SecretValuePtr value(secret_value_new(reinterpret_cast<const gchar*>(key.data()),
                                          static_cast<gssize>(key.size()), "application/octet-stream"));
    auto attributes = key_attributes();
    GErrorOwner error;
    auto item = GObjectRef<SecretItem>::adopt(
        secret_item_create_sync(collection.get(), key_schema(), attributes.get(), kItemLabel, value.get(),
                                SECRET_ITEM_CREATE_NONE, nullptr, error.out()));
    if (!item) return KeyFailure::io;
    // Read back what the service now holds.
    auto stored = load();
    // The item was just created, so its absence is a fault of the service; absent would tell the
    // caller that no key was ever stored.
    if (!stored && stored.error() == KeyFailure::absent) return KeyFailure::io;
    return stored;
  }

 private:
  static KeyLookup key_of(SecretItem* item) {
    // A locked item has no readable secret, yet the key exists, hence io.
    if (secret_item_get_locked(item)) return KeyFailure::io;
    SecretValuePtr value(secret_item_get_secret(item));
    if (!value) return KeyFailure::io;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    // A value of 31 or 33 bytes is neither padded nor cut: it is not a usable key, but it is not
    // absent either.
    if (length != kProtectionKeyBytes) return KeyFailure::io;
    return SecretBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes), length));
  }

  GObjectRef<SecretService> service_;
  std::filesystem::path lock_file_;
};

// Whether the desktop runs a session bus, found without GIO's fallback of launching one for an X display.
bool session_bus_running() {
  // A non-empty address is taken at its word; whether the bus answers shows when
  // secret_service_running connects.
  if (const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
  std::error_code ec;
  return std::filesystem::is_socket(std::filesystem::path(g_get_user_runtime_dir()) / "bus", ec);
}

// Whether the Secret Service runs now; asked so that the bus does not start it for us.
bool secret_service_running() {
  if (!session_bus_running()) return false;
  GErrorOwner error;
  auto bus = GObjectRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus) return false;
  // The bus daemon answers this query itself, so the service need not run for it.
  GVariant* answer = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kSecretServiceBusName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
      kBusCallTimeoutMs, nullptr, error.out());
  if (!answer) return false;
  // g_variant_get writes a gboolean, which is an int; a C++ bool would be too small for it.
  gboolean owned = FALSE;
  g_variant_get(answer, "(b)", &owned);
  g_variant_unref(answer);
  return owned;
}

}  // namespace

std::unique_ptr<KeyStore> open_secret_service_key_store(const std::filesystem::path& lock_file) {
  // This has to come first, as secret_service_get_sync could itself start the service.
  if (!secret_service_running()) return nullptr;
  GErrorOwner error;
  auto service = GObjectRef<SecretService>::adopt(
      secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error.out()));
  if (!service || !unlocked_default_collection(service.get())) return nullptr;
  return std::make_unique<SecretServiceKeyStore>(std::move(service), lock_file);
}

}  // namespace cva
