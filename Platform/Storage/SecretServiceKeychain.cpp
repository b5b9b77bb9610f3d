/*
 * Finds, deletes and stores secrets through libsecret's blocking calls, keyed by a service and
 * account pair. Each operation connects first, then builds the attribute table that both searches
 * and new items use. Pointers that libsecret hands over go into Owned wrappers, so the early
 * returns release them too. Outcomes travel back as Keychain status codes, and the text of a
 * failed search, delete or create goes to the log on the way.
 */
#include "Platform/Storage/SecretServiceKeychain.h"

#include "Platform/Log.h"

#include <libsecret/secret.h>

namespace {

// The value is static because callers keep using the returned pointer after the call. The entry
// with the null name ends the attribute list.
const SecretSchema* schema() {
    // Matched by service and account alone, so an item made by another tool with the same two
    // attributes is found as well.
    static const SecretSchema value = {"de.korlumenwerk.Tastlin.Key",
                                       SECRET_SCHEMA_DONT_MATCH_NAME,
                                       {
                                           {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       },
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
    return &value;
}

// Owns one reference of a GObject or similar and drops it at scope end.
template <typename T, void (*Free)(T*)> struct Owned {
    // Public so that connect() can fill an empty wrapper in place. Assigning over a held pointer
    // would leak it, since nothing frees the old one.
    T* pointer = nullptr;
    Owned() = default;
    explicit Owned(T* p) : pointer(p) {}
    // A copy would drop the same reference twice. attributes() can still return a wrapper by value
    // because the result is constructed directly in the caller.
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() {
        // Empty wrappers are normal here: a GError stays null when its call succeeds, and GLib's
        // free functions expect a real object.
        if (pointer) Free(pointer);
    }
    T* get() const { return pointer; }
    explicit operator bool() const { return pointer != nullptr; }
};

void unrefObject(void* object) {
    g_object_unref(object);
}
// Gives Owned a function with the exact type void(T*), which g_object_unref, taking an untyped
// pointer, does not have.
template <typename T> void unref(T* object) {
    unrefObject(object);
}
void freeError(GError* error) {
    g_error_free(error);
}
void unrefTable(GHashTable* table) {
    g_hash_table_unref(table);
}
void freeItems(GList* list) {
    // Releases the list nodes and the reference held on each item, so item pointers taken from the
    // list are valid only while its Items wrapper lives.
    g_list_free_full(list, g_object_unref);
}
void unrefValue(SecretValue* value) {
    secret_value_unref(value);
}

using Error = Owned<GError, freeError>;
using Service = Owned<SecretService, unref<SecretService>>;
using Collection = Owned<SecretCollection, unref<SecretCollection>>;
using Item = Owned<SecretItem, unref<SecretItem>>;
using Attributes = Owned<GHashTable, unrefTable>;
using Items = Owned<GList, freeItems>;
using Value = Owned<SecretValue, unrefValue>;

// Only the error's own text is logged; it names the failing call, never an item's secret.
int failure(const char* what, const GError* error) {
    Log::write(QStringLiteral("Schluesselbund: %1 fehlgeschlagen (%2)")
                   .arg(QString::fromUtf8(what), error ? QString::fromUtf8(error->message) : QString()));
    return Keychain::otherFailure;
}

// The service without unlocking anything. Nothing when there is no bus or no Secret Service on it.
bool connect(Service& service) {
    GError* raw = nullptr;
    service.pointer = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
    // Takes the error only to free it; callers learn just that there is no service and answer
    // notAvailable.
    Error error(raw);
    return static_cast<bool>(service);
}

Attributes attributes(const QString& service, const QString& account) {
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    // The table keeps its own copies of the strings, so s and a may go at return. The trailing
    // nullptr ends the variable argument list.
    return Attributes(
        secret_attributes_build(schema(), "service", s.constData(), "account", a.constData(), nullptr));
}

} // namespace

Keychain::Lookup SecretServiceKeychain::copyMatching(const QString& serviceName, const QString& account) {
    Service service;
    if (!connect(service)) return {notAvailable, {}};
    const Attributes query = attributes(serviceName, account);
    GError* raw = nullptr;
    // No SECRET_SEARCH_UNLOCK: locked items are listed but neither unlocked nor read.
    Items items(secret_service_search_sync(
        service.get(), schema(), query.get(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, &raw));
    Error error(raw);
    if (error) return {failure("Suche", error.get()), {}};
    bool sawLocked = false;
    for (GList* node = items.get(); node; node = node->next) {
        auto* item = static_cast<SecretItem*>(node->data);
        if (secret_item_get_locked(item)) {
            // Remembered rather than returned, because a later match may be unlocked. A locked
            // item followed by an unlocked one gives the second one's result; only locked ones
            // give interactionNotAllowed, and an empty list gives itemNotFound.
            sawLocked = true;
            continue;
        }
        Value value(secret_item_get_secret(item));
        if (!value) return {success, {}};
        gsize length = 0;
        const gchar* data = secret_value_get(value.get(), &length);
        // Copies the bytes before value releases them. The explicit length keeps zero bytes inside
        // the secret.
        return {success, QByteArray(data, static_cast<qsizetype>(length))};
    }
    return {sawLocked ? interactionNotAllowed : itemNotFound, {}};
}

int SecretServiceKeychain::deleteItems(const QString& serviceName, const QString& account) {
    Service service;
    if (!connect(service)) return notAvailable;
    const Attributes query = attributes(serviceName, account);
    GError* raw = nullptr;
    // Secrets are not loaded, since deleting needs only the items themselves.
    Items items(
        secret_service_search_sync(service.get(), schema(), query.get(), SECRET_SEARCH_ALL, nullptr, &raw));
    Error error(raw);
    if (error) return failure("Suche", error.get());
    int status = itemNotFound;
    for (GList* node = items.get(); node; node = node->next) {
        auto* item = static_cast<SecretItem*>(node->data);
        // A locked item would need a prompt to delete; it stays.
        if (secret_item_get_locked(item)) {
            // Only replaces itemNotFound, so a locked item never hides an earlier deletion: one
            // deleted and one locked item give success in either order.
            if (status == itemNotFound) status = interactionNotAllowed;
            continue;
        }
        GError* deleteRaw = nullptr;
        secret_item_delete_sync(item, nullptr, &deleteRaw);
        Error deleteError(deleteRaw);
        // The first failure ends the loop; items deleted before it stay deleted.
        if (deleteError) return failure("Loeschen", deleteError.get());
        status = success;
    }
    return status;
}

int SecretServiceKeychain::add(const QString& serviceName, const QString& account, const QString& label,
                               const QByteArray& data) {
    Service service;
    if (!connect(service)) return notAvailable;
    GError* raw = nullptr;
    Collection collection(secret_collection_for_alias_sync(service.get(), SECRET_COLLECTION_DEFAULT,
                                                           SECRET_COLLECTION_NONE, nullptr, &raw));
    Error error(raw);
    // A missing default collection comes back as null without an error, so this test comes first
    // to keep a failed call apart from that case.
    if (error) return failure("Sammlung", error.get());
    // Without a default collection the service would ask the user to create one; a locked one would
    // need the password. Both are left to the user.
    if (!collection || secret_collection_get_locked(collection.get())) return interactionNotAllowed;

    const Attributes itemAttributes = attributes(serviceName, account);
    Value value(secret_value_new(data.constData(), data.size(), "application/octet-stream"));
    const QByteArray labelBytes = label.toUtf8();
    GError* createRaw = nullptr;
    // With the replace flag, adding the same service and account again overwrites the stored item
    // instead of creating a second one.
    Item item(secret_item_create_sync(collection.get(), schema(), itemAttributes.get(),
                                      labelBytes.constData(), value.get(), SECRET_ITEM_CREATE_REPLACE,
                                      nullptr, &createRaw));
    Error createError(createRaw);
    if (createError) return failure("Anlegen", createError.get());
    return item ? success : otherFailure;
}

std::shared_ptr<Keychain> Keychain::secretService() {
    // Created once, on first use, even with several threads calling. Sharing it is cheap, as the
    // class has no fields and each operation makes its own connection.
    static const std::shared_ptr<Keychain> keychain = std::make_shared<SecretServiceKeychain>();
    return keychain;
}
