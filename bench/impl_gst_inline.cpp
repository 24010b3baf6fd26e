// SPDX-License-Identifier: MIT
// GStreamer through its header-inline forms.
#define GST_IMPL_NAME "gst_inline" BENCH_PEER_SUFFIX
#define GST_IMPL_KIND Kind::inline_peer
#define GST_IMPL_NAMESPACE gst_inline
#include "impl_gst.inc"
