"""Stand-ins for Google's Android SDK programs and Homebrew, used by the tests."""
