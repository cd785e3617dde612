// The control client's file transfers: a controller file's size, downloads (one exchange in
// which the controller streams the file in progress messages) into a local file or a buffer,
// and uploads in chunks of 16384 bytes, one exchange per chunk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "scanserver/KeskDscanner/link/filehelpers.h"
#include "scanserver/KeskDscanner/link/kerrors.h"
#include "scanserver/KeskDscanner/link/kkeskdcontrolanswers.h"
#include "scanserver/KeskDscanner/link/kkeskdcontrolconnectionclient.h"
#include "scanserver/KeskDscanner/link/localfile.h"

using namespace kanswers;
using Client = KKeskDControlConnectionClient;

namespace {

// State of one download into memory, passed through the request as an untyped pointer. used is
// both the byte count so far and the offset of the next chunk, and it never exceeds capacity.
struct DownloadBufferContext {
  std::uint8_t* buffer;
  std::uint32_t capacity;
  std::uint32_t used;
  FileProgressCallback callback;
  std::uint32_t user;
};

// State of one download into a file. The running total is the file's own size, so no separate
// counter is kept, and limit is a copy of m_downloadLimit taken when the download starts.
struct DownloadFileContext {
  LocalFile* file;
  std::uint32_t limit;
  FileProgressCallback callback;
  std::uint32_t user;
};

// The chunk errors of downloads are logged under the library's group.
constexpr int kChunkGroup = 2800;

std::int32_t AppendChunkToBuffer(void* context, std::uint32_t timeoutMs, std::uint32_t progress,
                                 const std::uint8_t* bytes, std::uint32_t length) {
  auto* c = static_cast<DownloadBufferContext*>(context);
  // The sum is formed in 64 bits: with used 4294967290 and length 10, a 32-bit sum would wrap to 4
  // and pass the check.
  if (std::uint64_t{c->used} + length > c->capacity) {
    return KRootError(280078, c, __LINE__, kChunkGroup);
  }
  // A chunk without data may come with a null pointer, which memcpy must not be given even for
  // zero bytes.
  if (length) std::memcpy(c->buffer + c->used, bytes, length);
  c->used += length;
  // The callback runs after the copy, and its result becomes the result of the chunk.
  return c->callback ? c->callback(c->user, timeoutMs, progress, bytes, length) : 0;
}

std::int32_t WriteChunkToFile(void* context, std::uint32_t timeoutMs, std::uint32_t progress,
                              const std::uint8_t* bytes, std::uint32_t length) {
  auto* c = static_cast<DownloadFileContext*>(context);
  if (std::uint64_t{c->file->GetSize()} + length > c->limit) {
    return KRootError(280069, c, __LINE__, kChunkGroup);
  }
  if (!c->file->Write(bytes, length)) return KRootError(280077, c, __LINE__, kChunkGroup);
  return c->callback ? c->callback(c->user, timeoutMs, progress, bytes, length) : 0;
}

// A new, empty file beside target, created 0600 and never through a link: its name.
bool CreateTemporaryBeside(const std::string& target, std::string* name) {
  // The temporary shares the target's folder: "/data/a.img" gives "/data/.a.img.XXXXXX", and a
  // bare "a.img" gives "./.a.img.XXXXXX".
  std::size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string pattern = folder + "/." + base + ".XXXXXX";
  // mkstemp overwrites the six X characters in place, so pattern holds the real name afterwards.
  // The descriptor is closed because the caller opens the file again by that name.
  int descriptor = ::mkstemp(pattern.data());
  if (descriptor < 0) return false;
  ::close(descriptor);
  *name = pattern;
  return true;
}

}  // namespace

// The lock covers both the command and the reading of its answer, so no other command can come
// between them. On an error *size is left as it was.
int Client::CmdGetFileSize(const char* path, u32* size) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_FileSize request(path ? path : "");
  if (int result = Command(request, Only<KMessageKeskDReply_FileSize>())) return result;
  *size = U32();
  return 0;
}

// Waits for a running command to finish, so a new limit takes effect with the next
// CmdDownloadFile.
void Client::SetDownloadLimit(u32 bytes) {
  MMutexLock lock(m_commandLock);
  m_downloadLimit = bytes;
}

// The chunks reach the buffer through AppendChunkToBuffer while Command waits for the final reply.
// The byte count stays in the local context, so a caller that needs it adds up the lengths its
// callback receives.
int Client::CmdDownloadFileToBuffer(const char* controllerPath, u32 capacity, u8* buffer,
                                    FileProgressCallback callback, u32 user) {
  MMutexLock lock(m_commandLock);
  DownloadBufferContext context{buffer, capacity, 0, callback, user};
  KMessageKeskDControl_FileGet request(controllerPath ? controllerPath : "", AppendChunkToBuffer,
                                       &context);
  return Command(request, None(), KMessageKeskDReply_ProgressUI8::s_classInfo.id);
}

// Downloads into a temporary file and puts it in the target's place only when both the exchange
// and the controller's status are 0. Each failure after the temporary is created removes it, and a
// failed download leaves an existing target untouched.
int Client::CmdDownloadFile(const char* controllerPath, const char* localPath,
                            FileProgressCallback callback, u32 user) {
  MMutexLock lock(m_commandLock);
  std::string target = localPath ? localPath : "";
  std::string temporary;
  if (!CreateTemporaryBeside(target, &temporary)) return K_ROOT_ERROR(280080, this);
  LocalFile file;
  file.Open(temporary.c_str(), LocalFile::kWrite);
  if (!file.IsOpen() || !file.Rewind()) {
    file.Close();
    std::remove(temporary.c_str());
    return K_ROOT_ERROR(280075, this);
  }
  DownloadFileContext context{&file, m_downloadLimit, callback, user};
  int result = 0;
  {
    // The request holds the address of context, which points at file, so the inner scope ends its
    // life before the file is closed.
    KMessageKeskDControl_FileGet request(controllerPath ? controllerPath : "", WriteChunkToFile,
                                         &context);
    result = SendCommand(request, KMessageKeskDReply_ProgressUI8::s_classInfo.id, None());
  }
  file.Close();
  // The reply record is read only after a successful exchange; otherwise result alone carries the
  // error.
  int status = result == 0 ? m_replyRecord->status : 0;
  if (result == 0 && status == 0) {
    if (ReplaceFile(temporary.c_str(), target.c_str()) != 0) {
      std::remove(temporary.c_str());
      return K_ROOT_ERROR(280081, this);
    }
    return 0;
  }
  std::remove(temporary.c_str());
  if (result != 0) return result;
  return K_ROOT_ERROR(status, this);
}

int Client::CmdUploadFileFromBuffer(const char* controllerPath, u32 size, const u8* data,
                                    FileProgressCallback callback, u32 user) {
  MMutexLock lock(m_commandLock);
  constexpr u32 kChunk = KMessageKeskDControl_FilePut::kChunkSize;
  KMessageKeskDControl_FilePut request(controllerPath ? controllerPath : "");
  u32 chunkIndex = 0;
  for (u32 offset = 0; offset < size; offset += kChunk, ++chunkIndex) {
    // The last chunk takes what remains: 40000 bytes go out as 16384, 16384 and 7232.
    u32 length = size - offset < kChunk ? size - offset : kChunk;
    request.SetChunk(data + offset, length, chunkIndex, size / kChunk);
    if (int result = Command(request, None())) return result;
    if (callback) {
      // Progress is in thousandths and measured at the start of the chunk just sent, so 40000
      // bytes report 0, 409 and 819. The double keeps offset * 1000 from overflowing 32 bits.
      u32 progress = static_cast<u32>(static_cast<double>(offset) * 1000.0 / size);
      // Called once the chunk's command has succeeded; a nonzero result stops the upload before
      // the next chunk.
      if (callback(user, 0, progress, data + offset, length) != 0) {
        return K_ROOT_ERROR(280064, this);
      }
    }
  }
  return 0;
}

// Reads the whole file into memory before the first chunk is sent. CmdUploadFileFromBuffer takes
// m_commandLock again on the same thread, so that lock must be re-entrant.
int Client::CmdUploadFile(const char* localPath, const char* controllerPath,
                          FileProgressCallback callback, u32 user) {
  MMutexLock lock(m_commandLock);
  struct stat status;
  if (!localPath || ::stat(localPath, &status) != 0) return K_ROOT_ERROR(280075, this);
  u32 size = static_cast<u32>(status.st_size);
  std::unique_ptr<u8[]> buffer(new (std::nothrow) u8[size ? size : 1]);
  if (!buffer) return K_ROOT_ERROR(280006, this);
  std::FILE* file = std::fopen(localPath, "rb");
  if (!file) return K_ROOT_ERROR(280075, this);
  // Asks for one item of size bytes, so a partial read counts as 0 items and ends in 280074 with
  // nothing sent.
  bool read = std::fread(buffer.get(), size, 1, file) == 1;
  std::fclose(file);
  int result = read ? CmdUploadFileFromBuffer(controllerPath, size, buffer.get(), callback, user)
                    : 280074;
  if (result != 0) return K_ROOT_ERROR(result, this);
  return 0;
}
