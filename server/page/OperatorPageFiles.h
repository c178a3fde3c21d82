// The operator page's files as the build embedded them: path, content type and bytes of each.
#pragma once
#include <cstddef>

namespace vorlend_server {

struct PageFile {
  const char* path;  // "/index.html"
  const char* contentType;
  const unsigned char* bytes;
  std::size_t size;
};

// The files in path order (generated from server/page/ by EmbedPageFiles.cmake).
const PageFile* operatorPageFilesBegin();
const PageFile* operatorPageFilesEnd();

}  // namespace vorlend_server
