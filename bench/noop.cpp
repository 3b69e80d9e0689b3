// Placeholder keeps bench/ building until the first benchmark lands.
int main() { return 0; }
