// The link maker of the file-system tests (symbolic link, else junction), built into
// this test program as well.
#include "platform/fs_test_links_win32.cpp"
