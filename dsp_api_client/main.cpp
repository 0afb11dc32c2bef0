// dsp_api_client: drives the instrument's DSP from a numbered console menu, or follows the
// results it sends on its own (listen mode, one command-line argument).
#include <cstdio>

#include "dsp_api_client/ApiClient.h"

int main(int argc, char** argv)
{
    (void)argv;
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // whole lines reach a pipe as they are printed
    const api::ClientEnvironment env = api::ClientEnvironment::FromProcess();
    if (argc == 2)
        return api::ListenForDsp(env);
    std::unique_ptr<api::ApiClient> client = api::ApiClient::Open(env);
    if (!client) {
        std::printf("No connection to DSP, try booting DSP first\n");
        api::ApiClient booter;
        api::ApiClient::FindDsp(booter.Link(), true, env);
        std::printf("Trying the API connection again\n");
        client = api::ApiClient::Open(env);
        if (!client) {
            std::printf("DSP_API resource open error\n");
            return 1;
        }
    }
    client->RunMenu(stdin);
    return client->Link().fileWriteFailed ? 1 : 0;
}
