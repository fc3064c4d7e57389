// A file's SHA-256 through libcrypto's digest calls, read in blocks so that
// a big pool costs no more memory than a small one.
#include "platform/filehash.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/filecheck.h"

namespace quib {

std::string filesha256(const char *name, const char **why) {
    FILE *f = openregular(name, why);
    if (!f) {
        if (errno == ENOENT) *why = nullptr;
        return {};
    }
    const std::unique_ptr<FILE, int (*)(FILE *)> closing(f, std::fclose);
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> ctx(EVP_MD_CTX_new(),
                                                                  EVP_MD_CTX_free);
    if (!ctx || !EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr)) {
        *why = "No hash to be had";
        return {};
    }
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) EVP_DigestUpdate(ctx.get(), buf, n);
    if (std::ferror(f)) {
        *why = std::strerror(errno);
        return {};
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx.get(), md, &len);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; i++) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

}  // namespace quib
