// Even linked statically, the C library loads shared objects: name services, character set
// converters, IDN support. The linker's --wrap routes its internal calls through here to stop that.

#include <cstddef>
#include <string_view>

extern "C" {

// Every such load fails, and the library goes on as if the object were not installed. The "files"
// and "dns" name services are built in.
void* __wrap___libc_dlopen_mode(const char*, int) { return nullptr; }

void* __real___nss_module_allocate(const char* name, std::size_t length);

// Many an nsswitch.conf has "compat", which is "files" plus NIS, as its only source of users.
void* __wrap___nss_module_allocate(const char* name, std::size_t length) {
  std::string_view service(name, length);
  if (service == "compat") service = "files";
  return __real___nss_module_allocate(service.data(), service.size());
}

}  // extern "C"
