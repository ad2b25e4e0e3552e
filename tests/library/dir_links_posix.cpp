// The link maker of the file-system tests, built into this test program as well.
#include "platform/fs_test_links_posix.cpp"
