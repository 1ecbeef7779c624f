/* The stub of the signing tests' installers: a real PE image, which signing tools accept. */
int main(void) {
    return 0;
}
