#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <memory>
#include <vector>

// A minimal HTTP server on 127.0.0.1. It answers every request with one canned reply, or stalls
// in one of the ways a broken or overloaded server does. Connections are served side by side, so
// several clients can be held in a stall at once; held connections close when the server is
// destroyed.
class LocalVersionServer : private juce::Thread
{
public:
    enum class Stall
    {
        none,         // the canned reply, at once
        beforeReply,  // reads the request and never answers
        afterHeaders, // complete headers announcing a body that never comes
        drip,         // the canned reply, one byte per second
        halfHeader    // part of the header block, then nothing
    };

    LocalVersionServer() : juce::Thread("Local version server")
    {
        listening = listener.createListener(0, "127.0.0.1");
        startThread();
    }

    ~LocalVersionServer() override
    {
        stopThread(10000);
        clients.clear();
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
        stall = Stall::none;
    }

    void setStall(Stall kind)
    {
        const juce::ScopedLock lock(stateLock);
        stall = kind;
    }

    void setSilent() { setStall(Stall::beforeReply); }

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

    // Signalled whenever a whole request has arrived and its stall (if any) has begun.
    juce::WaitableEvent requestArrived;

private:
    struct Client
    {
        std::unique_ptr<juce::StreamingSocket> socket;
        juce::MemoryOutputStream request;
        bool answered = false;
        juce::String pending; // what is still to be sent, byte by byte (drip)
        juce::uint32 nextDripMs = 0;
    };

    void run() override
    {
        while (!threadShouldExit())
        {
            if (listener.waitUntilReady(true, 5) > 0)
                if (auto* accepted = listener.waitForNextConnection())
                {
                    clients.push_back(std::make_unique<Client>());
                    clients.back()->socket.reset(accepted);
                }

            for (auto& client : clients)
                if (client != nullptr)
                    serve(client);

            clients.erase(std::remove(clients.begin(), clients.end(), nullptr), clients.end());
        }
    }

    // One step for one connection; resets `client` once it is done with.
    void serve(std::unique_ptr<Client>& client)
    {
        auto& socket = *client->socket;
        if (!client->answered)
        {
            if (socket.waitUntilReady(true, 0) <= 0)
                return;

            char buffer[512];
            const auto numRead = socket.read(buffer, static_cast<int>(sizeof(buffer)), false);
            if (numRead <= 0)
            {
                client.reset();
                return;
            }
            client->request.write(buffer, static_cast<size_t>(numRead));
            if (!client->request.toString().contains("\r\n\r\n") && client->request.getDataSize() < 8192)
                return;

            answer(*client);
            requestArrived.signal();
            if (client->pending.isEmpty() && !client->answered)
                client.reset();
            return;
        }

        // A held connection that the client has closed is dropped, so that nothing is ever written
        // into a closed connection.
        if (socket.waitUntilReady(true, 0) > 0)
        {
            char buffer[512];
            if (socket.read(buffer, static_cast<int>(sizeof(buffer)), false) <= 0)
            {
                client.reset();
                return;
            }
        }

        if (client->pending.isNotEmpty() && juce::Time::getMillisecondCounter() >= client->nextDripMs)
        {
            if (socket.write(client->pending.toRawUTF8(), 1) != 1)
            {
                client.reset();
                return;
            }
            client->pending = client->pending.substring(1);
            client->nextDripMs += 1000;
        }
    }

    // Sends the reply (or the start of the stall). Leaves `answered` set for connections that stay
    // open and `pending` holding what is still to be dripped.
    void answer(Client& client)
    {
        juce::String response;
        Stall kind;
        {
            const juce::ScopedLock lock(stateLock);
            ++requestCount;
            lastRequestLine = client.request.toString().upToFirstOccurrenceOf("\r\n", false, false);
            kind = stall;
            const auto bodyBytes = static_cast<int>(replyBody.getNumBytesAsUTF8());
            response << "HTTP/1.1 " << replyStatus << " Canned\r\nContent-Type: text/plain\r\nContent-Length: "
                     << (kind == Stall::afterHeaders ? 5 : bodyBytes) << "\r\nConnection: close\r\n\r\n";
            if (kind != Stall::afterHeaders)
                response << replyBody;
        }

        auto send = [&client](const juce::String& text)
        { client.socket->write(text.toRawUTF8(), static_cast<int>(text.getNumBytesAsUTF8())); };

        client.answered = true;
        switch (kind)
        {
        case Stall::none:
            send(response);
            client.socket->close();
            client.answered = false;
            break;
        case Stall::beforeReply:
            break;
        case Stall::afterHeaders:
            send(response);
            break;
        case Stall::halfHeader:
            send(response.substring(0, response.indexOf("Content-Length") + 10));
            break;
        case Stall::drip:
            send(response.substring(0, 1));
            client.pending = response.substring(1);
            client.nextDripMs = juce::Time::getMillisecondCounter() + 1000;
            break;
        }
    }

    juce::StreamingSocket listener;
    bool listening = false;
    std::vector<std::unique_ptr<Client>> clients;

    juce::CriticalSection stateLock;
    int replyStatus = 200;
    juce::String replyBody;
    Stall stall = Stall::none;
    int requestCount = 0;
    juce::String lastRequestLine;
};
