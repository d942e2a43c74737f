#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

// A minimal HTTP server on 127.0.0.1 that answers every request with one canned reply, or, when
// silent, accepts the request and never answers until it is destroyed.
class LocalVersionServer : private juce::Thread
{
public:
    LocalVersionServer() : juce::Thread("Local version server")
    {
        listening = listener.createListener(0, "127.0.0.1");
        startThread();
    }

    ~LocalVersionServer() override
    {
        stopThread(10000);
        held.clear();
        listener.close();
    }

    bool isListening() const { return listening; }

    juce::String getAddress() const
    {
        return "http://127.0.0.1:" + juce::String(listener.getBoundPort()) + "/product_version";
    }

    void setReply(int status, const juce::String& body)
    {
        const juce::ScopedLock lock(stateLock);
        replyStatus = status;
        replyBody = body;
        silent = false;
    }

    void setSilent()
    {
        const juce::ScopedLock lock(stateLock);
        silent = true;
    }

    int getRequestCount() const
    {
        const juce::ScopedLock lock(stateLock);
        return requestCount;
    }

    juce::String getLastRequestLine() const
    {
        const juce::ScopedLock lock(stateLock);
        return lastRequestLine;
    }

    // Signalled whenever a whole request has arrived.
    juce::WaitableEvent requestArrived;

private:
    void run() override
    {
        while (!threadShouldExit())
        {
            if (listener.waitUntilReady(true, 20) <= 0)
                continue;

            std::unique_ptr<juce::StreamingSocket> client(listener.waitForNextConnection());
            if (client != nullptr)
                serve(std::move(client));
        }
    }

    void serve(std::unique_ptr<juce::StreamingSocket> client)
    {
        juce::MemoryOutputStream request;
        while (!threadShouldExit() && !request.toString().contains("\r\n\r\n") && request.getDataSize() < 8192)
        {
            if (client->waitUntilReady(true, 20) <= 0)
                continue;

            char buffer[512];
            const auto numRead = client->read(buffer, static_cast<int>(sizeof(buffer)), false);
            if (numRead <= 0)
                return;
            request.write(buffer, static_cast<size_t>(numRead));
        }

        bool holdOpen = false;
        juce::String response;
        {
            const juce::ScopedLock lock(stateLock);
            ++requestCount;
            lastRequestLine = request.toString().upToFirstOccurrenceOf("\r\n", false, false);
            holdOpen = silent;
            const auto body = replyBody.toStdString();
            response << "HTTP/1.1 " << replyStatus
                     << " Canned\r\nContent-Type: text/plain\r\nContent-Length: " << static_cast<int>(body.size())
                     << "\r\nConnection: close\r\n\r\n"
                     << replyBody;
        }
        requestArrived.signal();

        if (holdOpen)
        {
            held.push_back(std::move(client));
            return;
        }

        client->write(response.toRawUTF8(), static_cast<int>(response.getNumBytesAsUTF8()));
        client->close();
    }

    juce::StreamingSocket listener;
    bool listening = false;
    std::vector<std::unique_ptr<juce::StreamingSocket>> held;

    juce::CriticalSection stateLock;
    int replyStatus = 200;
    juce::String replyBody;
    bool silent = false;
    int requestCount = 0;
    juce::String lastRequestLine;
};
