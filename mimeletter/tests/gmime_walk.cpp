// Prints the content types of a message's parts in pre-order as GMime 3 parses them, one a line, descending into
// attached messages (the part, then the attached message's own parts). A peer for the part-tree comparisons.
//
// Usage: gmime_walk MESSAGE_FILE
#include <fcntl.h>
#include <gmime/gmime.h>

#include <cstdio>

namespace {

void Walk(GMimeObject* object) {
  if (object == nullptr) return;
  GMimeContentType* type = g_mime_object_get_content_type(object);
  std::printf("%s/%s\n", g_mime_content_type_get_media_type(type), g_mime_content_type_get_media_subtype(type));
  if (GMIME_IS_MULTIPART(object)) {
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i) Walk(g_mime_multipart_get_part(multipart, i));
  } else if (GMIME_IS_MESSAGE_PART(object)) {
    GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
    if (inner != nullptr) Walk(g_mime_message_get_mime_part(inner));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gmime_walk MESSAGE_FILE\n");
    return 2;
  }
  g_mime_init();
  GMimeStream* stream = g_mime_stream_fs_open(argv[1], O_RDONLY, 0, nullptr);
  if (stream == nullptr) return 1;
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  g_mime_parser_set_format(parser, GMIME_FORMAT_MBOX);
  GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
  if (message != nullptr) {
    Walk(g_mime_message_get_mime_part(message));
    g_object_unref(message);
  }
  g_object_unref(parser);
  g_object_unref(stream);
  g_mime_shutdown();
  return message != nullptr ? 0 : 1;
}
