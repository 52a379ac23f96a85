// The column writer as a filter, to compare it with column(1) on the same
// text: aligns tab-separated standard input like `column -t -s $'\t'`
// (padding 2). With --sample N it prints N sample network rows instead.
#include <iostream>
#include <iterator>
#include <string>

#include "sample_pages.h"
#include "text/tabwriter.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    if (argc == 3 && std::string(argv[1]) == "--sample") {
        std::cout << bench::networkTableText(std::stoul(argv[2]));
        return 0;
    }
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    text::TabWriter writer(std::cout, 0, 0, 2, ' ');
    writer.write(input);
    writer.flush();
    return 0;
}
