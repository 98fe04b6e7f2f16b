// Placeholder entry until the batch run lands.
int main() { return 0; }
