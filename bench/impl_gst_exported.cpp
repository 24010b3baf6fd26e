// SPDX-License-Identifier: MIT
// GStreamer through its exported functions, as a call into the library.
#define GST_BYTE_READER_DISABLE_INLINES
#define GST_BIT_READER_DISABLE_INLINES
#define GST_BYTE_WRITER_DISABLE_INLINES
#define GST_IMPL_NAME "gst_exported"
#define GST_IMPL_KIND Kind::exported_peer
#define GST_IMPL_NAMESPACE gst_exported
#include "impl_gst.inc"
