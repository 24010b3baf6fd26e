int greeting_roundtrip(void);
