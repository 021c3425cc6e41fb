// The maker's addresses and notice, set at build time (CMake cache variables of the same names).
#pragma once

#ifndef ORVL_PRODUCT_WEB
#define ORVL_PRODUCT_WEB "https://orvalune.example/"
#endif
#ifndef ORVL_PRODUCT_MAIL
#define ORVL_PRODUCT_MAIL "support@orvalune.example"
#endif
#ifndef ORVL_PRODUCT_LINUX_PAGE
#define ORVL_PRODUCT_LINUX_PAGE "https://orvalune.example/linux/"
#endif
#ifndef ORVL_PRODUCT_NOTICE
#define ORVL_PRODUCT_NOTICE "\xC2\xA9 Orvalune makers"
#endif
