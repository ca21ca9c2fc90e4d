/*
 * Answers an app-scheme request from an asset lookup: with no lookup, or none found for the path,
 * the request finishes with a not-found error; otherwise the asset's bytes are streamed back with
 * status 200 and the asset's content type.
 */
#include "linux/app_scheme.h"

namespace orlenta::linux_platform {

void serve_app_request(WebKitURISchemeRequest* request, const AssetLookup& lookup) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A null path is looked up, and reported, as the empty string.
  std::optional<ServedAsset> asset = lookup ? lookup(path ? path : "") : std::nullopt;
  if (!asset) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no page at %s", path ? path : "");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The table's bytes live as long as the program; the stream only borrows them.
  GInputStream* stream = g_memory_input_stream_new_from_data(
      asset->bytes.data(), static_cast<gssize>(asset->bytes.size()), nullptr);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->bytes.size()));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace orlenta::linux_platform
